// The page's only door to the native side, installed before the page's own scripts on
// app://localhost: commands, event listening, the window's minimise, close and drag, and the
// open dialog. The shell wraps it in a block that declares `vlSettings` (origin, imageHosts).
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const bridge = handlers && handlers.vl;
  if (!bridge) {
    return;
  }
  const post = bridge.postMessage.bind(bridge);
  const errorText = (e) => (e instanceof Error ? e.message : String(e));
  const call = (message) =>
    post(JSON.stringify(message)).then(
      (answer) => JSON.parse(answer),
      (e) => {
        throw errorText(e);
      },
    );

  const listeners = new Map();
  const listen = (event, handler) => {
    const name = String(event);
    if (!listeners.has(name)) {
      listeners.set(name, new Set());
    }
    const entry = (message) => handler(message);
    listeners.get(name).add(entry);
    return () => {
      const set = listeners.get(name);
      if (set) {
        set.delete(entry);
      }
    };
  };
  const deliver = (batch) => {
    for (const [event, payload] of batch) {
      const set = listeners.get(event);
      if (!set) {
        continue;
      }
      for (const handler of [...set]) {
        try {
          handler({ event, payload });
        } catch (e) {
          setTimeout(() => {
            throw e;
          });
        }
      }
    }
  };

  const startDrag = () => call({ shell: 'startDrag' });
  document.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target instanceof Element && e.target.hasAttribute('data-drag-region')) {
      startDrag();
    }
  });

  Object.defineProperty(window, '__vlEvents', { value: deliver });
  Object.defineProperty(window, 'veskaroth', {
    value: Object.freeze({
      origin: String(vlSettings.origin),
      imageHosts: Object.freeze(vlSettings.imageHosts.map(String)),
      invoke: (cmd, args) => call({ cmd: String(cmd), args: args === undefined ? {} : args }),
      listen,
      window: Object.freeze({
        minimize: () => call({ shell: 'minimize' }),
        close: () => call({ shell: 'close' }),
        startDrag,
      }),
      dialog: Object.freeze({
        open: (options) => call({ shell: 'open', args: options === undefined ? {} : options }),
      }),
    }),
  });
})();
