import type { SyntheticEvent } from 'react';

/** Leaves an empty place, not the engine's broken-picture sign, when an outside picture fails. */
export function hideBroken(e: SyntheticEvent<HTMLImageElement>): void {
  e.currentTarget.style.visibility = 'hidden';
}
