import { Dialog } from 'radix-ui';
import { CheckCircle2, Send } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { launcherApi } from '../../../api/launcher';
import { useErrorToast } from '../../../components/actions';
import { quietButtonClass } from '../../../components/buttons';
import { Spinner } from '../../../components/Spinner';
import { useToast } from '../../../components/Toasts';
import { useI18n } from '../../../i18n/I18nProvider';
import { useLauncher } from '../../../state/LauncherProvider';
import { useScreenVisit } from '../../../state/visit';
import { KeyCaps } from '../../../components/KeyCaps';
import {
  MAX_MESSAGE,
  canSend,
  counterText,
  mapName,
  readSpot,
  savedText,
  sentDate,
  spotKey,
  weatherWords,
  type Spot,
} from './model';

/** The screenshot taken at a spot, as a data address, or nothing while it loads or when it fails. */
function useScreenshot(saved: string): string | null {
  const [picture, setPicture] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    launcherApi
      .spotScreenshot(saved)
      .then((data) => live && setPicture(typeof data === 'string' && data.startsWith('data:image/') ? data : null))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [saved]);
  return picture;
}

function Preview({ saved }: { saved: string }) {
  const picture = useScreenshot(saved);
  return (
    <div className="aspect-video w-full overflow-hidden rounded-lg border border-white/10 bg-white/5">
      {picture && <img src={picture} alt="" className="h-full w-full object-cover" />}
    </div>
  );
}

function ReportDialog({ spot, onClose, onSent }: { spot: Spot; onClose: () => void; onSent: () => void }) {
  const { t } = useI18n();
  const { status } = useLauncher();
  const toast = useToast();
  const failed = useErrorToast();
  const [message, setMessage] = useState('');
  const [withShot, setWithShot] = useState(true);
  const [sending, setSending] = useState(false);
  const account = status?.prefs.accountName;

  const send = async () => {
    if (!canSend(message) || sending) {
      return;
    }
    setSending(true);
    try {
      const id = await launcherApi.sendReport(spot.number, spot.saved, message, withShot && spot.screenshot !== null);
      toast({ title: t('reports.thanks', { id }), tone: 'success' });
      onSent();
    } catch (e) {
      failed(e);
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-night/70 backdrop-blur-sm" />
        <Dialog.Content className="floating fixed top-1/2 left-1/2 z-50 flex max-h-[calc(100vh-2rem)] w-[520px] max-w-[calc(100vw-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 overflow-y-auto rounded-xl p-6">
          <Dialog.Title className="font-heading text-xl text-gold-light">
            {t('reports.title', { number: spot.number })}
          </Dialog.Title>
          <Dialog.Description className="sr-only">{t('reports.what')}</Dialog.Description>
          <label className="flex flex-col gap-1 text-xs text-slate-300">
            {t('reports.what')}
            <textarea
              autoFocus
              rows={4}
              maxLength={MAX_MESSAGE}
              value={message}
              onChange={(e) => setMessage(e.target.value)}
              placeholder={t('reports.placeholder')}
              className="min-h-24 w-full resize-y rounded-md border border-white/15 bg-night/70 px-3 py-2 text-sm text-slate-100 outline-none placeholder:text-slate-400 focus-visible:border-gold/70 focus-visible:ring-2 focus-visible:ring-gold/40"
            />
          </label>
          <p className="-mt-2 text-right text-xs text-slate-400" aria-live="polite">
            {counterText(message)}
          </p>
          {spot.screenshot !== null && (
            <>
              <Preview saved={spot.saved} />
              <label className="flex items-center gap-2 text-sm text-slate-200">
                <input
                  type="checkbox"
                  checked={withShot}
                  onChange={(e) => setWithShot(e.target.checked)}
                  className="h-4 w-4 accent-gold"
                />
                {t('reports.withScreenshot')}
              </label>
            </>
          )}
          <p className="text-xs text-slate-400">
            {t('reports.privacy')}
            {account ? ` ${t('reports.account', { name: account })}` : ''}
          </p>
          <div className="mt-1 flex justify-end gap-2">
            <button
              type="button"
              onClick={onClose}
              className={quietButtonClass}
            >
              {t('common.cancel')}
            </button>
            <button
              type="button"
              disabled={!canSend(message) || sending}
              onClick={() => void send()}
              className="play-button flex items-center gap-2 rounded-md px-4 py-2 text-sm disabled:opacity-40"
            >
              {sending ? <Spinner size={14} className="text-night" /> : <Send size={14} aria-hidden />}
              {t('reports.sendNow')}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** The spots marked in the game, each ready to be reported. */
export function ReportsTab() {
  const { t, language } = useI18n();
  const { settings } = useLauncher();
  const { shown } = useScreenVisit();
  const [spots, setSpots] = useState<Spot[] | null>(null);
  const [reporting, setReporting] = useState<Spot | null>(null);
  const latest = useRef(0);

  const load = useCallback(async () => {
    const ask = ++latest.current;
    let list: Spot[] = [];
    try {
      const answer = await launcherApi.spots();
      list = Array.isArray(answer) ? answer.map(readSpot) : [];
    } catch {
      // No list to show.
    }
    if (ask === latest.current) {
      setSpots(list);
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);
  // The player comes back from the game with new spots: the list loads again on focus, while the
  // screen shows.
  useEffect(() => {
    if (!shown) {
      return;
    }
    const onFocus = () => void load();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [shown, load]);

  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-4 rounded-xl border border-gold/30 bg-gold/10 px-4 py-3">
        <span className="shrink-0">
          <KeyCaps combination={spotKey(settings?.values)} />
        </span>
        <p className="text-sm text-slate-200">{t('reports.how')}</p>
      </div>
      {spots === null ? (
        <div className="flex justify-center py-8" role="status" aria-busy>
          <Spinner />
        </div>
      ) : spots.length === 0 ? (
        <p className="py-8 text-center text-sm text-slate-400">{t('reports.empty')}</p>
      ) : (
        <ul className="flex flex-col gap-2" aria-label={t('graphics.tab.reports')}>
          {spots.map((spot) => (
            <li
              key={`${spot.number}/${spot.saved}`}
              className="glass flex items-center gap-4 rounded-xl px-4 py-3"
            >
              <div className="min-w-0 flex-1">
                <p className="text-sm text-slate-100">
                  <span className="font-medium">{t('reports.spot', { number: spot.number })}</span>
                  <span className="ml-2 text-slate-400">{savedText(spot.saved, language)}</span>
                </p>
                <p className="truncate text-xs text-slate-400">
                  {[
                    mapName(spot.map, t),
                    spot.gameTime,
                    weatherWords(spot.weather, t),
                    spot.indoors ? t('reports.indoors') : '',
                  ]
                    .filter(Boolean)
                    .join(' · ')}
                </p>
              </div>
              {spot.sent ? (
                <span className="flex shrink-0 items-center gap-1.5 text-xs text-emerald-300">
                  <CheckCircle2 size={14} aria-hidden />
                  {t('reports.sent', { id: spot.sent.id, date: sentDate(spot.sent.sentAt, language) })}
                </span>
              ) : (
                <button
                  type="button"
                  onClick={() => setReporting(spot)}
                  className="shrink-0 rounded-md border border-gold/40 px-3 py-1.5 text-xs text-gold-light hover:bg-gold/10 focus-visible:ring-2 focus-visible:ring-gold/60 focus-visible:outline-none"
                >
                  {t('reports.send')}
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      {reporting && (
        <ReportDialog
          spot={reporting}
          onClose={() => setReporting(null)}
          onSent={() => {
            setReporting(null);
            void load();
          }}
        />
      )}
    </div>
  );
}
