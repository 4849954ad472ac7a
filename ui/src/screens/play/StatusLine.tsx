import { Popover } from 'radix-ui';
import { CircleCheck, Pause, PauseCircle, RotateCw, TriangleAlert, WifiOff } from 'lucide-react';
import type { RefObject } from 'react';
import type { ProgressEvent } from '../../api/types';
import { mapError } from '../../api/errors';
import { ProgressBar } from '../../components/ProgressBar';
import { Spinner } from '../../components/Spinner';
import { Tip } from '../../components/Tip';
import { useI18n } from '../../i18n/I18nProvider';
import { serviceHost } from '../../shell/bridge';
import { useLauncher, useProgress } from '../../state/LauncherProvider';
import { pausableSteps, retryAction, statusCase, stepText, timeLeft } from './status';

function ProgressLine({ p }: { p: ProgressEvent }) {
  const { t, bytes, language } = useI18n();
  const { pause } = useLauncher();
  const share = p.total > 0 ? p.done / p.total : null;
  const step = stepText(t, p.step, p.name);
  const counter = p.count > 1 ? ` · ${t('home.step', { index: p.index + 1, count: p.count })}` : '';
  return (
    <div className="flex min-w-0 flex-1 items-center gap-3">
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <div className="flex items-baseline gap-3 text-sm">
          {/* A long file name is cut, never the step counter. */}
          <span className="flex min-w-0 flex-1" title={step + counter}>
            <span className="min-w-0 truncate text-slate-100">{step}</span>
            {counter && <span className="shrink-0 whitespace-pre text-slate-400">{counter}</span>}
          </span>
          {p.total > 0 && (
            <span className="shrink-0 text-xs text-slate-400 tabular-nums">
              {p.step === 'setup' ? (
                `${Math.round((p.done / p.total) * 100)} %`
              ) : (
                <>
                  <span className="text-gold-light">{bytes(p.done)}</span> / {bytes(p.total)}
                  {p.speed > 0 && ` | ${bytes(p.speed)}/s | ${t('home.left', { time: timeLeft((p.total - p.done) / p.speed, language) })}`}
                </>
              )}
            </span>
          )}
        </div>
        <ProgressBar share={share} />
      </div>
      {pausableSteps.has(p.step) && (
        // The page's own tooltip goes with the button when the run pauses; the engine's would stay.
        <Tip text={t('home.pause')}>
          <button
            type="button"
            aria-label={t('home.pause')}
            onClick={() => void pause()}
            className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full border border-white/15 text-slate-300 hover:border-gold/50 hover:text-gold-light"
          >
            <Pause size={15} aria-hidden />
          </button>
        </Tip>
      )}
    </div>
  );
}

const small = 'text-xs text-slate-400';
const actionButton =
  'shrink-0 rounded-md border border-white/15 px-3 py-1 text-xs text-slate-200 outline-none hover:border-gold/50 hover:text-gold-light focus-visible:ring-2 focus-visible:ring-gold/70';

/** One sentence on what the launcher is doing or will do; `panel` is the bottom panel it stands in,
 * which the details of the pending list open above. */
export function StatusLine({ panel }: { panel: RefObject<HTMLElement | null> }) {
  const { t, bytes } = useI18n();
  const { status, busy, paused, error, resume, play, refresh } = useLauncher();
  const progress = useProgress();
  const { running, online, pending } = status!;
  const shown = statusCase({ busy, progress, paused, error, running, online, pending });

  switch (shown) {
    case 'progress':
      return <ProgressLine p={progress!} />;
    case 'checking':
      return (
        <Line icon={<Spinner size={18} />}>
          <span className="text-sm text-slate-200">{t('home.checking')}</span>
        </Line>
      );
    case 'paused':
      return (
        <Line icon={<PauseCircle size={18} className="text-gold" aria-hidden />}>
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="text-sm text-slate-100">{t('home.paused')}</span>
            <span className={small}>{t('home.pausedHint')}</span>
          </span>
          <button type="button" className={actionButton} onClick={() => void resume()}>
            {t('home.resumeDownload')}
          </button>
        </Line>
      );
    case 'error': {
      const mapped = mapError(error, t, serviceHost());
      return (
        <Line icon={<TriangleAlert size={18} className="text-red-400" aria-hidden />}>
          <span className="flex min-w-0 flex-1 flex-col">
            <span className="text-sm text-red-200">{mapped.text}</span>
            {mapped.detail && (
              <span className={`${small} truncate`} title={mapped.detail}>
                {mapped.detail}
              </span>
            )}
          </span>
          <button type="button" className={`${actionButton} flex items-center gap-1.5`} onClick={() => void (retryAction(error) === 'update' ? play(false) : refresh(true))}>
            <RotateCw size={12} aria-hidden />
            {t('home.retry')}
          </button>
        </Line>
      );
    }
    case 'running':
      return (
        <Line icon={<CircleCheck size={18} className="text-emerald-400" aria-hidden />}>
          <span className="flex min-w-0 flex-col">
            <span className="text-sm text-slate-100">{t('home.running')}</span>
            {pending.length > 0 && <span className={small}>{t('home.runningPending')}</span>}
          </span>
        </Line>
      );
    case 'offline':
      return (
        <Line icon={<WifiOff size={18} className="text-amber-300" aria-hidden />}>
          <span className="text-sm text-amber-100">{t('home.offline')}</span>
        </Line>
      );
    case 'pending': {
      const size = pending.reduce((sum, p) => sum + p.size, 0);
      return (
        <Line icon={<RotateCw size={18} className="text-gold" aria-hidden />}>
          <Popover.Root>
            {/* Above the whole panel, so that the list never hides what it details. */}
            <Popover.Anchor virtualRef={panel} />
            <span className="flex min-w-0 flex-col items-start">
              <span className="text-sm text-slate-100">
                {size > 0 ? t('home.pending', { count: pending.length, size: bytes(size) }) : t('home.pendingNoSize', { count: pending.length })}
              </span>
              <Popover.Trigger className="text-xs text-gold underline-offset-2 outline-none hover:underline focus-visible:underline">
                {t('home.details')}
              </Popover.Trigger>
            </span>
            <Popover.Portal>
              <Popover.Content side="top" align="start" sideOffset={10} className="floating z-50 w-[380px] rounded-xl p-4 shadow-2xl">
                <h3 className="mb-2 font-heading text-sm text-gold-light">{t('home.toInstall')}</h3>
                <ul className="flex flex-col gap-1.5">
                  {pending.map((p, i) => (
                    <li key={i} className="flex items-baseline justify-between gap-3 text-xs">
                      <span className="min-w-0 text-slate-200">{stepText(t, p.kind, p.name, p.to)}</span>
                      {p.size > 0 && <span className="shrink-0 text-slate-400 tabular-nums">{bytes(p.size)}</span>}
                    </li>
                  ))}
                </ul>
                <p className="mt-3 text-[11px] leading-snug text-slate-400">{t('home.toInstallHint')}</p>
              </Popover.Content>
            </Popover.Portal>
          </Popover.Root>
        </Line>
      );
    }
    default:
      return (
        <Line icon={<CircleCheck size={18} className="text-emerald-400" aria-hidden />}>
          <span className="text-sm text-slate-100">{t('home.ready')}</span>
        </Line>
      );
  }
}

function Line({ icon, children }: { icon: React.ReactNode; children: React.ReactNode }) {
  return (
    <div className="flex min-w-0 flex-1 items-center gap-3">
      <span className="shrink-0">{icon}</span>
      {children}
    </div>
  );
}
