import { AnimatePresence, motion } from 'motion/react';
import { useEffect, type ReactNode } from 'react';
import { useErrorToast } from './components/actions';
import { ScreenBoundary, StartFailed } from './components/Failure';
import { NavRail } from './components/NavRail';
import { Spinner } from './components/Spinner';
import { TitleBar } from './components/TitleBar';
import { ToastProvider, useToast } from './components/Toasts';
import { UpdateOverlay } from './components/UpdateOverlay';
import { I18nProvider, useI18n } from './i18n/I18nProvider';
import { screens } from './screens';
import { AccountPoller } from './screens/account/AccountPoller';
import { SignInProvider } from './screens/account/SignIn';
import { Assistant } from './screens/assistant/Assistant';
import { RunLine } from './screens/play/RunLine';
import { listen } from './shell/bridge';
import { FrameProvider, useFrame } from './state/FrameProvider';
import { LauncherProvider, useLauncher } from './state/LauncherProvider';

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

function Body() {
  const { status, error } = useLauncher();
  const { screen, assistant, assistantForFolder, hideAssistant } = useFrame();

  if (!status && error) {
    return <StartFailed error={error} />;
  }
  if (!status || assistant === 'undecided') {
    return (
      <div className="flex flex-1 items-center justify-center" role="status" aria-busy>
        <Spinner size={36} />
      </div>
    );
  }
  if (assistant === 'shown') {
    return (
      <main className="min-h-0 flex-1">
        <Assistant onDone={hideAssistant} folderOnly={assistantForFolder} />
      </main>
    );
  }
  const Screen = screens.find((s) => s.id === screen)!.Component;
  return (
    <div className="flex min-h-0 flex-1">
      <NavRail />
      <main className="relative flex min-w-0 flex-1 flex-col overflow-hidden">
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={screen}
            className="min-h-0 flex-1 overflow-y-auto"
            initial={{ opacity: 0, y: 6 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -6 }}
            transition={{ duration: 0.16 }}
          >
            <ScreenBoundary key={screen}>
              <Screen />
            </ScreenBoundary>
          </motion.div>
        </AnimatePresence>
        {screen !== 'play' && <RunLine />}
      </main>
    </div>
  );
}

function Frame() {
  const { update } = useFrame();
  return (
    <div className="flex h-full flex-col">
      <Notifications />
      <TitleBar />
      <Body />
      {update.installing && <UpdateOverlay version={update.installing} />}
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
