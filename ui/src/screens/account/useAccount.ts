import { launcherApi } from '../../api/launcher';
import type { AccountDetails } from '../../api/types';
import { dispatchLauncherError } from '../../state/events';
import { useLauncher, useLauncherActions } from '../../state/LauncherProvider';

/** Who is signed in and their details; held details are never shown while signed out. */
export function useAccount(): { signedInAs: string | null; details: AccountDetails | null } {
  const { status, account } = useLauncher();
  const signedInAs = status?.prefs.signedInAs ?? null;
  return { signedInAs, details: signedInAs ? account : null };
}

/** Signs the player out: the status the command returns takes the old one's place; a failed sign-out
 * leaves the status as it was and shows as a toast. */
export function useSignOut(): () => Promise<void> {
  const { setStatus } = useLauncherActions();
  return async () => {
    try {
      setStatus(await launcherApi.accountLogout());
    } catch (e) {
      dispatchLauncherError(e);
    }
  };
}
