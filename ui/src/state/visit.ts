// Screens stay mounted once opened, so leaving one and coming back would keep its view state from
// the last time. The frame tells each screen whether it is shown and which visit this is; a screen
// starts its view over at each new visit and stops its own work (focus loads, observers, timers)
// while hidden.
import { createContext, useContext, useState } from 'react';

export interface ScreenVisit {
  /** Whether the screen is the one shown. */
  shown: boolean;
  /** How many times the screen has been opened so far: 1 at its first opening. */
  visit: number;
}

// Outside the frame (a screen drawn alone) the screen counts as shown, on its first visit.
const VisitContext = createContext<ScreenVisit>({ shown: true, visit: 1 });

export const ScreenVisitProvider = VisitContext.Provider;

export function useScreenVisit(): ScreenVisit {
  return useContext(VisitContext);
}

/** Calls `start` while drawing the first frame of every visit after the first (the first visit
 * starts from the state's own initial values), so no frame shows what the last visit left. */
export function useVisitStart(start: () => void): void {
  const { visit } = useScreenVisit();
  const [seen, setSeen] = useState(visit);
  if (seen !== visit) {
    setSeen(visit);
    start();
  }
}
