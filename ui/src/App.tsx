import { lazy, Suspense, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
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
import { listen } from './shell/bridge';
import { FrameProvider, useFrame } from './state/FrameProvider';
import { LauncherProvider, useLauncher } from './state/LauncherProvider';

// Shown at a first start or a change of folder, and during a self-update: fetched when needed.
const Assistant = lazy(() => import('./screens/assistant/Assistant').then((m) => ({ default: m.Assistant })));
const UpdateOverlay = lazy(() => import('./components/UpdateOverlay').then((m) => ({ default: m.UpdateOverlay })));

/** The player's language choice drives the texts. */
function Localised({ children }: { children: ReactNode }) {
  const { status } = useLauncher();
  return <I18nProvider preference={status?.prefs.language}>{children}</I18nProvider>;
}

/** Errors anyone reports with `launcher-error`, and crash reports sent, become toasts. */
function Notifications() {
  const { t } = useI18n();
  const toast = useToast();
  const failed = useErrorToast();

  useEffect(() => {
    const onError = (e: Event) => failed((e as CustomEvent<unknown>).detail);
    window.addEventListener('launcher-error', onError);
    const stop = listen<number>('crash-sent', (id) => toast({ title: t('crash.sent', { id }), tone: 'primary' }));
    return () => {
      window.removeEventListener('launcher-error', onError);
      stop();
    };
  }, [t, toast, failed]);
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
  const { ready } = useI18n();
  // Nothing with words shows until the player's language has arrived, so a start in French never
  // flashes English first; a later change of language keeps the old texts until the new arrive.
  const spoken = useRef(false);
  spoken.current ||= status !== null && ready;

  if (!status && error) {
    return <StartFailed error={error} />;
  }
  if (!status || assistant === 'undecided' || !spoken.current) {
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
 * every visit. */
function Screens({ current }: { current: ScreenId }) {
  const [opened, setOpened] = useState<readonly ScreenId[]>([current]);
  // The start-up benchmark reads when the play screen, the first one, was drawn with the launcher's
  // status.
  useEffect(() => {
    requestAnimationFrame(() => requestAnimationFrame(() => performance.mark('play-drawn')));
  }, []);
  if (!opened.includes(current)) {
    setOpened([...opened, current]);
  }
  return screens
    .filter((s) => opened.includes(s.id))
    .map(({ id, Component }) => (
      <Shown key={id} shown={id === current}>
        <ScreenBoundary>
          <Suspense fallback={<Waiting />}>
            <Component />
          </Suspense>
        </ScreenBoundary>
      </Shown>
    ));
}

/** A screen's place: it fades in each time it is shown again. */
function Shown({ shown, children }: { shown: boolean; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const first = useRef(true);
  useLayoutEffect(() => {
    if (shown && !first.current) {
      ref.current?.animate?.([{ opacity: 0, transform: 'translateY(6px)' }, { opacity: 1, transform: 'none' }], {
        duration: 160,
        easing: 'ease-out',
      });
    }
    first.current = false;
  }, [shown]);
  return (
    <div ref={ref} hidden={!shown} className="min-h-0 flex-1 overflow-y-auto">
      {children}
    </div>
  );
}

function Frame() {
  const { update } = useFrame();
  return (
    <div className="flex h-full flex-col">
      <Notifications />
      <ToastRegion />
      <TitleBar />
      <Body />
      {update.installing && (
        <Suspense>
          <UpdateOverlay version={update.installing} />
        </Suspense>
      )}
    </div>
  );
}

export function App() {
  return (
    <ToastProvider>
      <LauncherProvider>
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
