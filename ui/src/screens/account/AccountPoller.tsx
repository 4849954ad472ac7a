import { useEffect } from 'react';
import { useI18n } from '../../i18n/I18nProvider';
import { useLauncher } from '../../state/LauncherProvider';

export const ACCOUNT_INTERVAL_MS = 120_000;

/** Keeps the account's details fresh: at once when the language or the signed-in account changes,
 * and while signed in every two minutes and whenever the window gains focus. */
export function AccountPoller() {
  const { status, loadAccount } = useLauncher();
  const { language } = useI18n();
  const ready = status !== null;
  const signedInAs = status?.prefs.signedInAs ?? null;

  useEffect(() => {
    if (!ready) {
      return;
    }
    void loadAccount(language);
    if (!signedInAs) {
      return;
    }
    const poll = () => void loadAccount(language);
    const timer = setInterval(poll, ACCOUNT_INTERVAL_MS);
    window.addEventListener('focus', poll);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', poll);
    };
  }, [ready, language, signedInAs, loadAccount]);
  return null;
}
