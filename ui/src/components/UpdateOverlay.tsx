import { Dialog } from 'radix-ui';
import { motion } from 'motion/react';
import { useEffect, useState } from 'react';
import type { ProgressEvent } from '../api/types';
import { useI18n } from '../i18n/I18nProvider';
import { listen } from '../shell/bridge';

/** Covers the window while a launcher version installs; only the install's own progress counts. */
export function UpdateOverlay({ version }: { version: string }) {
  const { t, bytes } = useI18n();
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);

  useEffect(
    () =>
      listen<ProgressEvent>('progress', (event) => {
        if (event.step === 'launcher' && event.total > 0) {
          setProgress({ done: event.done, total: event.total });
        }
      }),
    [],
  );

  const share = progress ? Math.min(1, progress.done / progress.total) : 0;
  // A modal dialog that cannot be dismissed: focus stays inside it until the launcher restarts.
  return (
    <Dialog.Root open>
      <Dialog.Portal>
        <Dialog.Content
          asChild
          aria-describedby={undefined}
          onEscapeKeyDown={(e) => e.preventDefault()}
          onPointerDownOutside={(e) => e.preventDefault()}
          onInteractOutside={(e) => e.preventDefault()}
        >
          <motion.div
            initial={{ opacity: 0 }}
            animate={{ opacity: 1 }}
            className="fixed inset-0 z-50 flex items-center justify-center bg-black/75 backdrop-blur-sm outline-none"
          >
            <div className="floating flex w-[420px] flex-col items-center gap-3 rounded-2xl px-8 py-7 text-center">
              <img src="/logo.webp" alt="" className="h-16 w-16" />
              <Dialog.Title className="font-heading text-xl tracking-wide text-gold-light">{t('home.launcherUpdateTitle')}</Dialog.Title>
              <p className="text-sm text-slate-300">{t('home.launcherUpdate', { version })}</p>
              <div
                role="progressbar"
                aria-label={t('home.launcherUpdateTitle')}
                aria-valuemin={0}
                aria-valuemax={progress?.total}
                aria-valuenow={progress?.done}
                className="relative mt-2 h-2 w-full overflow-hidden rounded-full bg-white/10"
              >
                {progress ? (
                  <div className="h-full rounded-full bg-gold transition-[width]" style={{ width: `${share * 100}%` }} />
                ) : (
                  <div className="absolute inset-y-0 w-1/3 animate-[indeterminate_1.2s_ease-in-out_infinite] rounded-full bg-gold" />
                )}
              </div>
              {progress && (
                <p className="text-xs text-slate-400 tabular-nums">
                  {bytes(progress.done)} / {bytes(progress.total)}
                </p>
              )}
            </div>
          </motion.div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
