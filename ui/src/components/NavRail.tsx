import { useI18n } from '../i18n/I18nProvider';
import { railScreens } from '../screens';
import { isMac } from '../shell/platform';
import { useFrame } from '../state/FrameProvider';
import { useLauncher } from '../state/LauncherProvider';

export function NavRail() {
  const { t } = useI18n();
  const { screen, go } = useFrame();
  const { status } = useLauncher();

  return (
    <nav className="flex w-[88px] shrink-0 flex-col items-center gap-1 border-r border-white/5 bg-black/20 py-3">
      {railScreens(isMac).map(({ id, icon: Icon }) => {
        const active = id === screen;
        return (
          <button
            key={id}
            type="button"
            aria-current={active ? 'page' : undefined}
            onClick={() => go(id as typeof screen)}
            className={`group relative flex w-[76px] flex-col items-center gap-1 rounded-lg px-1 py-2 text-[11px] transition-colors ${
              active ? 'bg-gold/10 text-gold-light' : 'text-slate-400 hover:bg-white/5 hover:text-slate-200'
            }`}
          >
            {active && <span className="absolute top-2 bottom-2 left-0 w-0.5 rounded-full bg-gold" aria-hidden />}
            <Icon size={20} strokeWidth={1.75} aria-hidden />
            <span className="max-w-full truncate">{t(`nav.${id}`)}</span>
          </button>
        );
      })}
      <span className="mt-auto text-[10px] text-slate-400">v{status?.launcherVersion}</span>
    </nav>
  );
}
