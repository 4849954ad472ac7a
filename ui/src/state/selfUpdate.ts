import { useCallback, useEffect, useRef, useState } from 'react';
import { launcherUpdate } from '../api/launcher';
import type { LauncherStatus } from '../api/types';
import { dispatchLauncherError } from './events';

export const UPDATE_CHECK_INTERVAL_MS = 15 * 60_000;

export interface SelfUpdate {
  /** The version the service offers, once a check found one. */
  offered: string | null;
  /** The version being installed: the update overlay shows while it is set. */
  installing: string | null;
  /** The title bar's button. */
  installNow(): void;
}

/** Whether the automatic rule installs the offered version now: the game is known not to run, no
 * run is busy, nothing installs and this version was not installed automatically before. */
export function autoInstallCandidate(
  offered: string | null,
  running: boolean | undefined,
  busy: boolean,
  installing: string | null,
  autoInstalled: string | null,
): string | null {
  return offered && running === false && !busy && !installing && autoInstalled !== offered ? offered : null;
}

export function useSelfUpdate(status: LauncherStatus | null, busy: boolean): SelfUpdate {
  const [offered, setOffered] = useState<string | null>(null);
  const [installing, setInstalling] = useState<string | null>(null);
  const autoInstalled = useRef<string | null>(null);
  const latest = useRef(status);
  latest.current = status;

  const check = useCallback(async () => {
    try {
      setOffered(await launcherUpdate(false));
    } catch {
      // A failed check changes nothing.
    }
  }, []);

  const install = useCallback((version: string, reportFailure: boolean) => {
    setInstalling(version);
    // On success the launcher restarts: the page does nothing more.
    launcherUpdate(true).catch((e) => {
      setInstalling(null);
      if (reportFailure) {
        dispatchLauncherError(e);
      }
    });
  }, []);

  // The first status: check once, and install at once unless the game runs. The offered version
  // and the install are set together, so the automatic rule below does not start a second one.
  const firstDone = useRef(false);
  useEffect(() => {
    if (!status || firstDone.current) {
      return;
    }
    firstDone.current = true;
    launcherUpdate(false).then(
      (version) => {
        if (version && latest.current?.running === false) {
          install(version, false);
        }
        setOffered(version);
      },
      () => undefined,
    );
  }, [status, install]);

  // Every 15 minutes while a channel is chosen, and at once when it changes.
  const channel = status?.prefs.channel;
  const lastChannel = useRef<string | undefined>(undefined);
  useEffect(() => {
    if (typeof channel !== 'string' || channel === '') {
      return;
    }
    if (lastChannel.current !== undefined && lastChannel.current !== channel) {
      void check();
    }
    lastChannel.current = channel;
    const timer = setInterval(() => void check(), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [channel, check]);

  // When the game stops.
  const running = status?.running;
  const wasRunning = useRef(running);
  useEffect(() => {
    if (wasRunning.current === true && running === false) {
      void check();
    }
    wasRunning.current = running;
  }, [running, check]);

  useEffect(() => {
    const version = autoInstallCandidate(offered, running, busy, installing, autoInstalled.current);
    if (version) {
      autoInstalled.current = version;
      install(version, false);
    }
  }, [offered, running, busy, installing, install]);

  const installNow = useCallback(() => {
    if (offered) {
      install(offered, true);
    }
  }, [offered, install]);

  return { offered, installing, installNow };
}
