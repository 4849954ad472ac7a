// What several screens do the same way: an error as a toast, and a maintenance action run once
// at a time with the status and settings read again after it.
import { useCallback, useRef, useState } from 'react';
import { mapError } from '../api/errors';
import { useI18n } from '../i18n/I18nProvider';
import { serviceHost } from '../shell/bridge';
import { useLauncherActions } from '../state/LauncherProvider';
import { useToast } from './Toasts';

/** Shows an error as a danger toast: its message, and the detail when it has no message of its own. */
export function useErrorToast(): (error: unknown) => void {
  const { t } = useI18n();
  const toast = useToast();
  return useCallback(
    (error: unknown) => {
      const mapped = mapError(error, t, serviceHost());
      toast({ title: mapped.text, description: mapped.detail, tone: 'danger' });
    },
    [t, toast],
  );
}

/** Runs one named action at a time: a second press while one works does nothing. The work
 * resolves with the success text to show, or null for none; then the status and the settings are
 * read again, and a failure shows as a danger toast. */
export function useActionRunner<Name extends string>() {
  const { refresh, loadSettings } = useLauncherActions();
  const toast = useToast();
  const failed = useErrorToast();
  const [working, setWorking] = useState<Name | null>(null);
  const active = useRef(false);
  const run = useCallback(
    async (name: Name, work: () => Promise<string | null>) => {
      if (active.current) {
        return;
      }
      active.current = true;
      setWorking(name);
      try {
        const success = await work();
        await refresh(false);
        await loadSettings();
        if (success) {
          toast({ title: success, tone: 'success' });
        }
      } catch (e) {
        failed(e);
      } finally {
        active.current = false;
        setWorking(null);
      }
    },
    [refresh, loadSettings, toast, failed],
  );
  return { working, run };
}
