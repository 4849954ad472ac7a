// What the player sees, frame by frame, while a screen opens: noted inside the page at every
// animation frame, so that no frame drawn between two round trips of a test goes unseen. The
// browser tests and the real window's share it.

export interface PlaceFrame {
  /** The screen whose place shows. */
  screen: string;
  opacity: number;
  /** The scroll areas of the place, itself included, that are not at their top. */
  scrolled: string[];
}

/** Runs in the page: presses the rail's entry labelled `label`, then notes the shown places at
 * every frame until one place shows alone, whole and still (10 s at most on a busy machine). */
export async function openingFrames(label: string): Promise<PlaceFrame[][]> {
  const shownPlaces = () =>
    Array.from(document.querySelectorAll<HTMLElement>('main [data-screen]')).filter((place) => !place.hidden);
  const note = (place: HTMLElement): PlaceFrame => ({
    screen: place.dataset.screen ?? '',
    opacity: Number(getComputedStyle(place).opacity),
    scrolled: [place, ...Array.from(place.querySelectorAll('*'))]
      .filter((area) => area.scrollTop > 0)
      .map((area) => `${area === place ? 'the place' : area.tagName.toLowerCase()} at ${area.scrollTop}`),
  });
  const entry = Array.from(document.querySelectorAll('nav button')).find((b) => b.textContent?.trim() === label);
  if (!entry) {
    throw new Error(`no rail entry "${label}"`);
  }
  entry.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  const frames: PlaceFrame[][] = [];
  const end = performance.now() + 10_000;
  for (;;) {
    await new Promise(requestAnimationFrame);
    const places = shownPlaces();
    frames.push(places.map(note));
    const whole = places.length === 1 && frames.at(-1)![0].opacity === 1 && places[0].getAnimations().length === 0;
    if ((whole && entry.getAttribute('aria-current') === 'page') || performance.now() > end) {
      return frames;
    }
  }
}

/** Runs in the page: whether `screen`'s place shows alone, the screen left gone. */
export function showsAlone(screen: string): boolean {
  const shown = Array.from(document.querySelectorAll<HTMLElement>('main [data-screen]')).filter((place) => !place.hidden);
  return shown.length === 1 && shown[0].dataset.screen === screen && !shown[0].inert;
}
