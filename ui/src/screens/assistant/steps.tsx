import { RadioGroup } from 'radix-ui';
import { CircleAlert, CircleCheck, ExternalLink, FolderOpen } from 'lucide-react';
import type { GameCheck, RealmDef } from '../../api/types';
import { openUrl } from '../../components/links';
import { CompareCarousel } from '../../components/Comparer';
import { PathText } from '../../components/PathText';
import { builtInPresets, PresetCard } from '../../components/PresetCard';
import { realmPicture, realmTagline } from '../../components/realms';
import { Switch } from '../../components/Switch';
import { useI18n } from '../../i18n/I18nProvider';
import { readyLanguages } from '../../i18n/languages';
import { serviceOrigin } from '../../shell/bridge';
import { isMac } from '../../shell/platform';
import { useLauncher } from '../../state/LauncherProvider';
import { offeredRealms } from './model';

const title = 'font-heading text-2xl text-gold-light';
const text = 'text-sm leading-relaxed text-slate-300';

export function WelcomeStep() {
  const { t, language } = useI18n();
  const { setPrefs } = useLauncher();
  return (
    <div className="flex flex-col items-center gap-4 py-2 text-center">
      <img src="/logo.webp" alt="" className="h-20 w-20" />
      <h2 className={title}>{t('onboarding.welcome')}</h2>
      <p className={`${text} max-w-md`}>{t('onboarding.welcomeText')}</p>
      <RadioGroup.Root
        value={language}
        onValueChange={(id) => void setPrefs({ language: id })}
        aria-label={t('settings.language')}
        className="mt-2 flex gap-2"
      >
        {readyLanguages.map((l) => (
          <RadioGroup.Item
            key={l.id}
            value={l.id}
            className={`rounded-lg border px-4 py-1.5 text-sm outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
              l.id === language ? 'border-gold bg-gold/15 text-gold-light' : 'border-white/10 text-slate-300 hover:border-gold/40'
            }`}
          >
            {l.name}
          </RadioGroup.Item>
        ))}
      </RadioGroup.Root>
    </div>
  );
}

export function GameStep({
  found,
  chosen,
  onChoose,
  onBrowse,
  onBrowseApp,
}: {
  found: GameCheck[] | null;
  chosen: GameCheck | null;
  onChoose: (game: GameCheck) => void;
  onBrowse: () => void;
  onBrowseApp?: () => void;
}) {
  const { t, language } = useI18n();
  const howTo = `${serviceOrigin()}/${language}/veskaroth/how-to`;
  const outline = 'rounded-lg border border-white/15 px-4 py-1.5 text-sm text-slate-200 outline-none hover:border-gold/50 focus-visible:ring-2 focus-visible:ring-gold/70';
  return (
    <div className="flex flex-col gap-4">
      <h2 className={title}>{t('onboarding.gameTitle')}</h2>
      <p className={text}>{t(isMac ? 'onboarding.gameTextMac' : 'onboarding.gameText')}</p>
      {found === null ? (
        <p className="flex items-center gap-2 text-sm text-slate-400">
          <span className="h-4 w-4 animate-spin rounded-full border-2 border-gold border-t-transparent" aria-hidden />
          {t('onboarding.searching')}
        </p>
      ) : found.length === 0 ? (
        <p className="text-sm text-slate-400">{t('onboarding.noneFound')}</p>
      ) : (
        <ul className="flex max-h-52 flex-col gap-1.5 overflow-y-auto">
          {found.map((g) => {
            const current = chosen?.path === g.path;
            return (
              <li key={g.path}>
                <button
                  type="button"
                  aria-pressed={current}
                  onClick={() => onChoose(g)}
                  className={`flex w-full items-center gap-3 rounded-lg border px-3 py-2 text-left outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
                    current ? (g.ok ? 'border-gold bg-gold/10' : 'border-red-500 bg-red-500/10') : 'border-white/10 hover:border-white/25'
                  }`}
                >
                  {g.ok ? (
                    <CircleCheck size={16} className="shrink-0 text-emerald-400" aria-hidden />
                  ) : (
                    <CircleAlert size={16} className="shrink-0 text-red-400" aria-hidden />
                  )}
                  <span className="flex min-w-0 flex-col">
                    <PathText path={g.path} className="text-xs text-slate-100" />
                    <span className={`text-xs ${g.ok ? 'text-slate-400' : 'text-red-300'}`}>
                      {g.ok ? t('game.ok', { locale: g.locale ?? '' }) : t(`game.${g.problem ?? 'noWow'}`)}
                    </span>
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" onClick={onBrowse} className={`${outline} flex items-center gap-2`}>
          <FolderOpen size={14} aria-hidden />
          {t('onboarding.browse')}
        </button>
        {onBrowseApp && (
          <button type="button" onClick={onBrowseApp} className={outline}>
            {t('onboarding.browseApp')}
          </button>
        )}
        <button
          type="button"
          onClick={() => openUrl(howTo)}
          className="ml-auto flex items-center gap-1 text-xs text-gold underline-offset-2 outline-none hover:underline focus-visible:underline"
        >
          {t('onboarding.noClient')}
          <ExternalLink size={11} aria-hidden />
        </button>
      </div>
    </div>
  );
}

export function RealmStep({ realms, chosen, onChoose }: { realms: RealmDef[]; chosen: string; onChoose: (id: string) => void }) {
  const { t, language } = useI18n();
  return (
    <div className="flex flex-col gap-4">
      <h2 className={title}>{t('onboarding.realmTitle')}</h2>
      <p className={text}>{t('onboarding.realmText')}</p>
      <div className="grid grid-cols-2 gap-3">
        {offeredRealms(realms).map((r) => {
          const current = r.id === chosen;
          const ice = r.accent === 'ice';
          return (
            <button
              key={r.id}
              type="button"
              aria-pressed={current}
              onClick={() => onChoose(r.id)}
              className={`relative flex h-36 flex-col justify-end overflow-hidden rounded-xl border text-left outline-none focus-visible:ring-2 focus-visible:ring-gold/70 ${
                current ? (ice ? 'border-ice' : 'border-gold') : 'border-white/10 hover:border-white/30'
              }`}
            >
              <img src={realmPicture(r.image)} alt="" className="absolute inset-0 h-full w-full object-cover" />
              <span className="absolute inset-0 bg-gradient-to-t from-night via-night/50 to-transparent" />
              {current && (
                <CircleCheck size={20} className={`absolute top-3 right-3 ${ice ? 'text-ice' : 'text-gold'}`} aria-hidden />
              )}
              <span className="relative flex flex-col gap-0.5 p-4">
                <span className={`font-heading text-xl ${ice ? 'text-ice' : 'text-gold-light'}`}>{r.name}</span>
                <span className="line-clamp-2 text-xs text-slate-300">{realmTagline(r, language)}</span>
              </span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

export function GraphicsStep({
  on,
  preset,
  onSwitch,
  onPreset,
}: {
  on: boolean;
  preset: string;
  onSwitch: (on: boolean) => void;
  onPreset: (id: string) => void;
}) {
  const { t } = useI18n();
  return (
    <div className="flex flex-col gap-2.5">
      <h2 className={title}>{t('onboarding.graphicsTitle')}</h2>
      <p className={text}>{t('onboarding.graphicsText')}</p>
      <CompareCarousel height={190} compact />
      <label className="flex w-fit cursor-pointer items-center gap-3">
        <Switch checked={on} onCheckedChange={onSwitch} label={t('onboarding.graphicsOn')} />
        <span className="text-sm text-slate-200">{t('onboarding.graphicsOn')}</span>
      </label>
      <div className={`grid grid-cols-3 gap-3 ${on ? '' : 'opacity-40'}`}>
        {builtInPresets.map((id) => (
          <PresetCard key={id} id={id} compact active={id === preset} isDefault={id === 'ultra'} disabled={!on} onChoose={() => onPreset(id)} />
        ))}
      </div>
    </div>
  );
}
