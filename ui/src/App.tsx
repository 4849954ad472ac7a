import { AnimatePresence, motion } from 'motion/react';
import { useEffect, type ReactNode } from 'react';
import { mapError } from './api/errors';
import { NavRail } from './components/NavRail';
import { Spinner } from './components/Spinner';
import { TitleBar } from './components/TitleBar';
import { ToastProvider, ToastRegion, useToast } from './components/Toasts';
import { UpdateOverlay } from './components/UpdateOverlay';
import { I18nProvider, useI18n } from './i18n/I18nProvider';
import { screens } from './screens';
import { AccountPoller } from './screens/account/AccountPoller';
import { SignInProvider } from './screens/account/SignIn';
import { Assistant } from './screens/assistant/Assistant';
import { listen, serviceHost } from './shell/bridge';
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

  useEffect(() => {
    const onError = (e: Event) => {
      const mapped = mapError((e as CustomEvent<unknown>).detail, t, serviceHost());
      toast({ title: mapped.text, description: mapped.detail, tone: 'danger' });
    };
    window.addEventListener('launcher-error', onError);
    const stop = listen<number>('crash-sent', (id) => toast({ title: t('crash.sent', { id }), tone: 'primary' }));
    return () => {
      window.removeEventListener('launcher-error', onError);
      stop();
    };
  }, [t, toast]);
  return null;
}

function Body() {
  const { status } = useLauncher();
  const { screen, assistant, assistantForFolder, hideAssistant } = useFrame();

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
      <main className="relative min-w-0 flex-1 overflow-hidden">
        <AnimatePresence mode="wait" initial={false}>
          <motion.div
            key={screen}
            className="h-full overflow-y-auto"
            initial={{ opacity: 0, y: 6 }}
            animate={{ opacity: 1, y: 0 }}
            exit={{ opacity: 0, y: -6 }}
            transition={{ duration: 0.16 }}
          >
            <Screen />
          </motion.div>
        </AnimatePresence>
      </main>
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
