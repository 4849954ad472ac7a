import { launcherApi } from '../../api/launcher';
import { dispatchLauncherError } from '../../state/events';

/** Opens a web page in the system's browser; a failure shows as a toast. */
export function openUrl(url: string): void {
  launcherApi.open('url', url).catch(dispatchLauncherError);
}
