import { ProgressBar } from '../../components/ProgressBar';
import { Spinner } from '../../components/Spinner';
import { useI18n } from '../../i18n/I18nProvider';
import { useLauncher, useProgress } from '../../state/LauncherProvider';
import { progressAmount, stepText } from './status';

/** The status line's progress in short, under every screen but the play screen, while a run
 * works: the player sees the update started elsewhere (a new game folder, Repair, the package)
 * without going back to Play. */
export function RunLine() {
  const { t, bytes } = useI18n();
  const { busy } = useLauncher();
  const p = useProgress();
  if (!busy) {
    return null;
  }
  const moving = p !== null && p.step !== 'done';
  const amount = moving ? progressAmount(p, bytes) : null;
  return (
    <div role="status" className="glass mx-8 mb-4 flex shrink-0 items-center gap-3 rounded-xl px-4 py-2.5">
      <Spinner size={16} className="shrink-0" />
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <div className="flex items-baseline gap-3 text-xs">
          <span className="min-w-0 flex-1 truncate text-slate-100">
            {moving ? stepText(t, p.step, p.name) : t('home.checking')}
            {moving && p.count > 1 && <span className="text-slate-400"> · {t('home.step', { index: p.index + 1, count: p.count })}</span>}
          </span>
          {amount && <span className="shrink-0 text-slate-400 tabular-nums">{amount}</span>}
        </div>
        {moving && <ProgressBar share={p.total > 0 ? p.done / p.total : null} />}
      </div>
    </div>
  );
}
