// Pages outside the launcher, opened in the system's browser.
import { launcherApi } from '../api/launcher';
import { serviceOrigin } from '../shell/bridge';
import { dispatchLauncherError } from '../state/events';

/** Opens a web page in the system's browser; a failure shows as a toast. */
export function openUrl(url: string): void {
  launcherApi.open('url', url).catch(dispatchLauncherError);
}

/** A page of the service's website in the given language. */
export function serviceUrl(language: string, path: string): string {
  return `${serviceOrigin()}/${language}${path}`;
}
