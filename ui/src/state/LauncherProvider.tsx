import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { launcherApi } from '../api/launcher';
import type { AccountDetails, LauncherStatus, NewsFeed, Prefs, ProgressEvent, SettingsFile } from '../api/types';
import { errorText, listen, windowAction } from '../shell/bridge';
import { dispatchLauncherError } from './events';

export const NEWS_INTERVAL_MS = 300_000;
export const SETTINGS_BATCH_MS = 250;

export interface LauncherState {
  status: LauncherStatus | null;
  error: string | null;
  busy: boolean;
  settings: SettingsFile | null;
  news: NewsFeed | null;
  paused: boolean;
  account: AccountDetails | null;
}

export interface LauncherActions {
  refresh(refresh?: boolean): Promise<LauncherStatus | null>;
  loadSettings(): Promise<void>;
  loadAccount(locale: string): Promise<void>;
  loadNews(): Promise<void>;
  /** Resolves false when the change failed (and was reported). */
  setPrefs(prefs: Partial<Prefs>): Promise<boolean>;
  play(launch?: boolean): Promise<boolean>;
  install(): Promise<boolean>;
  pause(): Promise<void>;
  resume(): Promise<boolean>;
  writeSettings(values: Record<string, string>): void;
  setStatus(status: LauncherStatus): void;
}

export type LauncherValue = LauncherState & LauncherActions;

const emptyNews: NewsFeed = { updated: '', announcements: [], changelog: [] };

const StateContext = createContext<LauncherState | null>(null);
const ActionsContext = createContext<LauncherActions | null>(null);
// Progress arrives every 200 ms during a run: only what shows it subscribes to it.
const ProgressContext = createContext<ProgressEvent | null | undefined>(undefined);
const PlayDrawnContext = createContext<(() => void) | null>(null);

/** The launcher state and its actions; progress is read with `useProgress`. */
export function useLauncher(): LauncherValue {
  const state = useContext(StateContext);
  const actions = useContext(ActionsContext);
  if (!state || !actions) {
    throw new Error('useLauncher outside LauncherProvider');
  }
  return useMemo(() => ({ ...state, ...actions }), [state, actions]);
}

/** The actions alone: never re-renders on a state change. */
export function useLauncherActions(): LauncherActions {
  const actions = useContext(ActionsContext);
  if (!actions) {
    throw new Error('useLauncher outside LauncherProvider');
  }
  return actions;
}

/** The last "progress" event of the run under way, or null. */
export function useProgress(): ProgressEvent | null {
  const progress = useContext(ProgressContext);
  if (progress === undefined) {
    throw new Error('useLauncher outside LauncherProvider');
  }
  return progress;
}

/** What tells the provider that the play screen's first frame is drawn. */
export function usePlayDrawn(): () => void {
  const drawn = useContext(PlayDrawnContext);
  if (!drawn) {
    throw new Error('usePlayDrawn outside LauncherProvider');
  }
  return drawn;
}

/** Settles once `drawn` does, or at once while the page is hidden: a hidden page draws no frame,
 * and what waits for one must not wait until the window shows again. */
function drawnOrHidden(drawn: Promise<void>): Promise<void> {
  return new Promise((resolve) => {
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') {
        done();
      }
    };
    const done = () => {
      document.removeEventListener('visibilitychange', onVisibility);
      resolve();
    };
    document.addEventListener('visibilitychange', onVisibility);
    onVisibility();
    void drawn.then(done);
  });
}

/** `firstStatus`, when given, is the page start's status (with a refresh), asked for before the
 * provider was first drawn: the start takes it rather than asking again. */
export function LauncherProvider({ children, firstStatus }: { children: ReactNode; firstStatus?: Promise<LauncherStatus> }) {
  const [status, setStatus] = useState<LauncherStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [settings, setSettings] = useState<SettingsFile | null>(null);
  const [news, setNews] = useState<NewsFeed | null>(null);
  const [paused, setPaused] = useState(false);
  // Details are held with the account they were asked for: another account's never show.
  const [heldAccount, setHeldAccount] = useState<{ for: string | null; details: AccountDetails | null }>({
    for: null,
    details: null,
  });
  const [progress, setProgress] = useState<ProgressEvent | null>(null);

  const runActive = useRef(false);
  const lastRunLaunched = useRef(true);
  const unsent = useRef(new Map<string, string>());
  const writeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const started = useRef(false);
  const asked = useRef(firstStatus);
  const [playDrawn] = useState(() => {
    let drawn!: () => void;
    const promise = new Promise<void>((resolve) => (drawn = resolve));
    return { promise, drawn };
  });
  const signedInAs = useRef<string | null>(null);
  signedInAs.current = status?.prefs.signedInAs ?? null;

  const actions = useMemo<LauncherActions>(() => {
    const refresh = async (refresh = true) => {
      const first = refresh ? asked.current : undefined;
      if (first) {
        asked.current = undefined;
      }
      try {
        const record = await (first ?? launcherApi.status(refresh));
        setStatus(record);
        setError(null);
        return record;
      } catch (e) {
        setError(errorText(e));
        return null;
      }
    };

    const loadSettings = async () => {
      try {
        const file = await launcherApi.readSettings();
        // Writes still waiting for their batch stay in view over what the file holds.
        setSettings({ ...file, values: { ...file.values, ...Object.fromEntries(unsent.current) } });
      } catch {
        setSettings(null);
      }
    };

    const runAction = async (launch: boolean, work: () => Promise<unknown>) => {
      if (runActive.current) {
        return false;
      }
      runActive.current = true;
      setBusy(true);
      setError(null);
      setPaused(false);
      try {
        await work();
        const after = await refresh(false);
        await loadSettings();
        // What to do after a launch comes from the status read after the run, not an older one.
        if (launch && after && after.prefs.afterPlay !== 'stay') {
          await windowAction(after.prefs.afterPlay === 'close' ? 'close' : 'minimize').catch(() => undefined);
        }
        return true;
      } catch (e) {
        const text = errorText(e);
        if (text.startsWith('paused|')) {
          lastRunLaunched.current = launch;
          setPaused(true);
        } else {
          setError(text);
        }
        return false;
      } finally {
        runActive.current = false;
        setBusy(false);
        setProgress(null);
      }
    };

    const play = (launch = true) => runAction(launch, () => launcherApi.play(launch));

    return {
      refresh,
      loadSettings,
      loadAccount: async (locale) => {
        const asked = signedInAs.current;
        try {
          const details = await launcherApi.accountDetails(locale);
          setHeldAccount({ for: asked, details });
        } catch {
          // The last details stay.
        }
      },
      loadNews: async () => {
        try {
          setNews(await launcherApi.news());
        } catch {
          setNews((old) => old ?? emptyNews);
        }
      },
      setPrefs: async (prefs) => {
        try {
          setStatus(await launcherApi.setPrefs(prefs));
          return true;
        } catch (e) {
          dispatchLauncherError(e);
          return false;
        }
      },
      play,
      install: () => runAction(false, () => launcherApi.installEmberlith()),
      pause: async () => {
        try {
          await launcherApi.pause();
        } catch (e) {
          dispatchLauncherError(e);
        }
      },
      resume: () => play(lastRunLaunched.current),
      writeSettings: (values) => {
        setSettings((file) => (file ? { ...file, values: { ...file.values, ...values } } : file));
        for (const [key, value] of Object.entries(values)) {
          unsent.current.set(key, value);
        }
        clearTimeout(writeTimer.current);
        writeTimer.current = setTimeout(() => {
          const batch = Object.fromEntries(unsent.current);
          unsent.current.clear();
          launcherApi.writeSettings(batch).catch(dispatchLauncherError);
        }, SETTINGS_BATCH_MS);
      },
      setStatus,
    };
  }, []);

  // Listeners are registered once, so every update is functional.
  useEffect(() => {
    const stopProgress = listen<ProgressEvent>('progress', setProgress);
    const stopGame = listen<boolean>('game', (running) =>
      setStatus((held) => (held ? { ...held, running: Boolean(running) } : held)),
    );
    return () => {
      stopProgress();
      stopGame();
    };
  }, []);

  // Page start runs once, even when effects run twice.
  useEffect(() => {
    if (started.current) {
      return;
    }
    started.current = true;
    void (async () => {
      const first = await actions.refresh(true);
      await actions.loadSettings();
      if (first?.game?.ok && !first.running && first.prefs.autoUpdate && first.pending.length > 0) {
        // The update would compete with the play screen's first frame for the processor.
        await drawnOrHidden(playDrawn.promise);
        await actions.play(false);
      }
    })();
  }, [actions, playDrawn]);

  useEffect(() => {
    void actions.loadNews();
    const timer = setInterval(() => void actions.loadNews(), NEWS_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [actions]);

  useEffect(() => {
    const onFocus = () => {
      if (!runActive.current) {
        void actions.refresh(false);
        void actions.loadSettings();
      }
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [actions]);

  useEffect(() => () => clearTimeout(writeTimer.current), []);

  const account = heldAccount.for === (status?.prefs.signedInAs ?? null) ? heldAccount.details : null;
  const state = useMemo<LauncherState>(
    () => ({ status, error, busy, settings, news, paused, account }),
    [status, error, busy, settings, news, paused, account],
  );

  return (
    <ActionsContext.Provider value={actions}>
      <StateContext.Provider value={state}>
        <ProgressContext.Provider value={progress}>
          <PlayDrawnContext.Provider value={playDrawn.drawn}>{children}</PlayDrawnContext.Provider>
        </ProgressContext.Provider>
      </StateContext.Provider>
    </ActionsContext.Provider>
  );
}
