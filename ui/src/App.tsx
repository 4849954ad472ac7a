import {
  createContext,
  lazy,
  Suspense,
  useCallback,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import type { LauncherStatus } from './api/types';
import { useErrorToast } from './components/actions';
import { ScreenBoundary, StartFailed } from './components/Failure';
import { NavRail } from './components/NavRail';
import { Spinner } from './components/Spinner';
import { TitleBar } from './components/TitleBar';
import { ToastProvider, ToastRegion, useToast } from './components/Toasts';
import { I18nProvider, useI18n } from './i18n/I18nProvider';
import { screens, type ScreenId } from './screens';
import { AccountPoller } from './screens/account/AccountPoller';
import { SignInProvider } from './screens/account/SignIn';
import { RunLine } from './screens/play/RunLine';
import { listen, storedLanguage } from './shell/bridge';
import { FrameProvider, useFrame } from './state/FrameProvider';
import { LauncherProvider, useLauncher, usePlayDrawn } from './state/LauncherProvider';
import { ScreenVisitProvider } from './state/visit';

// Shown at a first start or a change of folder, and during a self-update: fetched when needed.
const Assistant = lazy(() => import('./screens/assistant/Assistant').then((m) => ({ default: m.Assistant })));
const UpdateOverlay = lazy(() => import('./components/UpdateOverlay').then((m) => ({ default: m.UpdateOverlay })));

/** The player's language choice drives the texts: the one stored at start until the first status
 * says it. */
function Localised({ children }: { children: ReactNode }) {
  const { status } = useLauncher();
  return (
    <I18nProvider preference={status?.prefs.language} stored={storedLanguage()}>
      {children}
    </I18nProvider>
  );
}

type Note = { error: unknown } | { crashSent: number };

/** Errors anyone reports with `launcher-error`, and crash reports sent, become toasts. What comes
 * before the page speaks waits until it does, so no toast speaks another language than the frame. */
function Notifications() {
  const { t, spoken } = useI18n();
  const toast = useToast();
  const failed = useErrorToast();
  const [waiting, setWaiting] = useState<readonly Note[]>([]);

  const say = useCallback(
    (note: Note) => {
      if ('error' in note) {
        failed(note.error);
      } else {
        toast({ title: t('crash.sent', { id: note.crashSent }), tone: 'primary' });
      }
    },
    [t, toast, failed],
  );
  const take = useCallback((note: Note) => (spoken ? say(note) : setWaiting((w) => [...w, note])), [spoken, say]);

  useEffect(() => {
    if (spoken && waiting.length > 0) {
      waiting.forEach(say);
      setWaiting([]);
    }
  }, [spoken, waiting, say]);

  useEffect(() => {
    const onError = (e: Event) => take({ error: (e as CustomEvent<unknown>).detail });
    window.addEventListener('launcher-error', onError);
    const stop = listen<number>('crash-sent', (id) => take({ crashSent: id }));
    return () => {
      window.removeEventListener('launcher-error', onError);
      stop();
    };
  }, [take]);
  return null;
}

function Waiting() {
  return (
    <div className="flex h-full flex-1 items-center justify-center" role="status" aria-busy>
      <Spinner size={36} />
    </div>
  );
}

function Body() {
  const { status, error } = useLauncher();
  const { screen, assistant, assistantForFolder, hideAssistant } = useFrame();
  const { spoken, ready } = useI18n();

  if (!status && error) {
    // Without a status the player's choice of language is not known: the panel speaks the
    // system's, once its texts are there.
    return ready ? <StartFailed error={error} /> : <Waiting />;
  }
  if (!status || assistant === 'undecided' || !spoken) {
    return <Waiting />;
  }
  if (assistant === 'shown') {
    return (
      <main className="min-h-0 flex-1">
        <Suspense fallback={<Waiting />}>
          <Assistant onDone={hideAssistant} folderOnly={assistantForFolder} />
        </Suspense>
      </main>
    );
  }
  return (
    <div className="flex min-h-0 flex-1">
      <NavRail />
      <main className="relative flex min-w-0 flex-1 flex-col overflow-hidden">
        <Screens current={screen} />
        {screen !== 'play' && <RunLine />}
      </main>
    </div>
  );
}

/** A screen, once opened, stays mounted and is only hidden while another one shows: opening it
 * again makes none of its pictures anew, which WebKit would otherwise keep decoded copies of for
 * every visit. Each opening counts as a visit, which the screen starts its view state from. */
function Screens({ current }: { current: ScreenId }) {
  const [visits, setVisits] = useState<Partial<Record<ScreenId, number>>>({ [current]: 1 });
  const [last, setLast] = useState(current);
  const [leaving, setLeaving] = useState<ScreenId | null>(null);
  // The play screen, the first one, is drawn with the launcher's status once the frame after its
  // first has begun: the update run at start waits for it, and the start-up benchmark reads when.
  const playDrawn = usePlayDrawn();
  useEffect(() => {
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        performance.mark('play-drawn');
        playDrawn();
      }),
    );
  }, [playDrawn]);
  if (current !== last) {
    setLast(current);
    // A screen still fading out finishes before the next one shows, and one that never showed has
    // nothing to fade.
    setLeaving(leaving === null ? last : leaving === current ? null : leaving);
    setVisits({ ...visits, [current]: (visits[current] ?? 0) + 1 });
  }
  const left = useCallback((id: ScreenId) => setLeaving((l) => (l === id ? null : l)), []);
  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {screens.map(({ id, Component }) => {
        const visit = visits[id];
        if (visit === undefined) {
          return null;
        }
        return (
          <Shown
            key={id}
            id={id}
            visit={visit}
            shown={id === current}
            waiting={id === current && leaving !== null}
            leaving={id === leaving && id !== current}
            onLeft={left}
          >
            <ScreenBoundary>
              <Suspense fallback={<Waiting />}>
                <Component />
                <Drawn />
              </Suspense>
            </ScreenBoundary>
          </Shown>
        );
      })}
    </div>
  );
}

const DrawnContext = createContext<() => void>(() => undefined);

/** Tells the screen's place that the screen itself (not the spinner of a chunk still on its way)
 * is drawn. */
function Drawn() {
  const drawn = useContext(DrawnContext);
  useLayoutEffect(drawn, [drawn]);
  return null;
}

const FADE_MS = 160;

/** A screen's place. The screen left fades out, then the one opened fades in, its first opening
 * included (once its chunk has arrived). One after the other, not together: WebKit paints a fading
 * screen into a layer of its own, and two at once raised the web process's memory for good. */
function Shown({
  id,
  visit,
  shown,
  waiting,
  leaving,
  onLeft,
  children,
}: {
  id: ScreenId;
  visit: number;
  shown: boolean;
  /** Shown, but another screen is still fading out. */
  waiting: boolean;
  leaving: boolean;
  onLeft: (id: ScreenId) => void;
  children: ReactNode;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const visible = shown && !waiting;
  const [drawn, setDrawn] = useState(false);
  const onDrawn = useCallback(() => setDrawn(true), []);
  useLayoutEffect(() => {
    const place = ref.current;
    if (!place || !(visible || leaving)) {
      return;
    }
    const fade = place.animate?.(
      visible
        ? [{ opacity: 0, transform: 'translateY(6px)' }, { opacity: 1, transform: 'none' }]
        : [{ opacity: 1, transform: 'none' }, { opacity: 0, transform: 'translateY(-6px)' }],
      { duration: FADE_MS, easing: 'ease-out', fill: visible ? 'none' : 'forwards' },
    );
    // A fade cut short by the next change is no failure.
    fade?.finished.catch(() => undefined);
    if (leaving) {
      if (fade) {
        fade.onfinish = () => onLeft(id);
      } else {
        onLeft(id);
      }
    }
    return () => fade?.cancel();
  }, [id, visible, leaving, onLeft, drawn]);
  // A visit reads from the top: the place and every scroll area in it start at 0. Only once the
  // place is laid out and shown, and before that frame is drawn: an offset set while it is hidden
  // is lost, and the engine brings the old one back when it shows again.
  const readFromTop = useRef(0);
  useLayoutEffect(() => {
    const place = ref.current;
    if (!place || !visible || readFromTop.current === visit) {
      return;
    }
    readFromTop.current = visit;
    for (const area of [place, ...place.querySelectorAll('*')]) {
      if (area.scrollTop > 0) {
        area.scrollTop = 0;
      }
    }
  }, [visit, visible]);
  const visitValue = useMemo(() => ({ shown, visit }), [shown, visit]);
  return (
    <div
      ref={ref}
      data-screen={id}
      hidden={!visible && !leaving}
      aria-hidden={leaving || undefined}
      inert={leaving}
      className="min-h-0 flex-1 overflow-y-auto"
    >
      <DrawnContext.Provider value={onDrawn}>
        <ScreenVisitProvider value={visitValue}>{children}</ScreenVisitProvider>
      </DrawnContext.Provider>
    </div>
  );
}

function Frame() {
  const { update } = useFrame();
  const { spoken } = useI18n();
  return (
    <div className="flex h-full flex-col">
      <Notifications />
      {spoken && <ToastRegion />}
      <TitleBar />
      <Body />
      {update.installing && spoken && (
        <Suspense>
          <UpdateOverlay version={update.installing} />
        </Suspense>
      )}
    </div>
  );
}

/** `firstStatus`: see LauncherProvider. */
export function App({ firstStatus }: { firstStatus?: Promise<LauncherStatus> }) {
  return (
    <ToastProvider>
      <LauncherProvider firstStatus={firstStatus}>
        <Localised>
          <FrameProvider>
            <SignInProvider>
              <AccountPoller />
              <Frame />
            </SignInProvider>
          </FrameProvider>
        </Localised>
      </LauncherProvider>
    </ToastProvider>
  );
}
