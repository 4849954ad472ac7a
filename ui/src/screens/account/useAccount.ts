import type { AccountDetails } from '../../api/types';
import { useLauncher } from '../../state/LauncherProvider';

/** Who is signed in and their details; held details are never shown while signed out. */
export function useAccount(): { signedInAs: string | null; details: AccountDetails | null } {
  const { status, account } = useLauncher();
  const signedInAs = status?.prefs.signedInAs ?? null;
  return { signedInAs, details: signedInAs ? account : null };
}
