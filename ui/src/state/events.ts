import { errorText } from '../shell/bridge';

/** Anyone may report an error this way; the frame shows each as a danger toast. */
export function dispatchLauncherError(error: unknown): void {
  window.dispatchEvent(new CustomEvent<string>('launcher-error', { detail: errorText(error) }));
}
