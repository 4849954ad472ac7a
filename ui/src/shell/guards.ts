// The page behaves like an application, not a web page: no browser context menu outside fields,
// no reload, print, find, source or developer keys, and no zoom.

function editable(target: EventTarget | null): boolean {
  return (
    target instanceof Element &&
    ((target instanceof HTMLElement && target.isContentEditable) ||
      target.closest('input, textarea, [contenteditable]:not([contenteditable="false"])') !== null)
  );
}

const ctrlKeys = new Set(['r', 'p', 'f', 'g', 'u', 'j', 's', '+', '-', '=', '0']);
const ctrlShiftKeys = new Set(['i', 'c']);

/** Whether a key press is one whose browser action the page suppresses. */
export function isBlockedKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey'>): boolean {
  const key = e.key.toLowerCase();
  if (key === 'f5' || key === 'f7') {
    return true;
  }
  if (!e.ctrlKey) {
    return false;
  }
  return (e.shiftKey && ctrlShiftKeys.has(key)) || ctrlKeys.has(key);
}

let installed = false;

export function installInputGuards(target: Window = window): void {
  if (installed) {
    return;
  }
  installed = true;
  target.addEventListener('contextmenu', (e) => {
    if (!editable(e.target)) {
      e.preventDefault();
    }
  });
  target.addEventListener(
    'keydown',
    (e) => {
      if (isBlockedKey(e)) {
        e.preventDefault();
      }
    },
    { capture: true },
  );
  target.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey) {
        e.preventDefault();
      }
    },
    { passive: false },
  );
}
