// The page's only door to the native side, installed before the page's own scripts on
// app://localhost: commands, event listening, the window's minimise, maximise, close and drag, the
// open dialog, the deployment settings the page reads (the service origin and the picture hosts of
// the security policy) and the language preference stored when the launcher started (null for
// none). The shell calls this function with them and the bridge's paths.
//
// The bridge is two kinds of request to the page's own origin, which the shell serves: each call is
// posted to `settings.calls`, answered as soon as the shell has taken it; and one request to
// `settings.stream` always waits at the shell, which answers it with the next batch of the one
// ordered stream of answers and events. Neither script messages nor scripts run by the shell:
// WebKit reads each of those into a JavaScript engine that it keeps in the launcher's process and
// builds again after every quiet spell, holding every call and answer behind it meanwhile.
//
// An answer settles its call's promise, and whatever follows it on the stream waits for the next
// task, so everything the caller chained on that promise runs before a later event reaches a
// listener: the page sees exactly the order in which the native side sent them.
((settings) => {
  'use strict';
  const fetchNow = window.fetch.bind(window);
  const request = (path, body) => fetchNow(path, { method: 'POST', body, cache: 'no-store' });
  const post = (text) =>
    request(settings.calls, text).then((response) => {
      if (!response.ok) {
        throw new Error(`the launcher refused the call (${response.status})`);
      }
    });
  const errorText = (e) => (e instanceof Error ? e.message : String(e));
  const rethrowLater = (e) =>
    setTimeout(() => {
      throw e;
    });

  let nextId = 1;
  const calls = new Map();
  const call = (message) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      calls.set(id, { resolve, reject });
      const refused = (e) => {
        if (calls.delete(id)) {
          reject(errorText(e));
        }
      };
      // The request's answer only acknowledges the call; the call's answer comes on the stream.
      post(JSON.stringify({ ...message, id })).catch(refused);
    });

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

  // Stream items: ['event', name, payload] or ['answer', id, ok, result or error text].
  const handle = (item) => {
    if (item[0] === 'answer') {
      const pending = calls.get(item[1]);
      if (pending) {
        calls.delete(item[1]);
        if (item[2]) {
          pending.resolve(item[3]);
        } else {
          pending.reject(String(item[3]));
        }
      }
      return true;
    }
    const set = listeners.get(item[1]);
    for (const handler of set ? [...set] : []) {
      try {
        handler({ event: item[1], payload: item[2] });
      } catch (e) {
        rethrowLater(e);
      }
    }
    return false;
  };
  const queue = [];
  let waiting = false;
  const nextTask = new MessageChannel();
  const drain = () => {
    waiting = false;
    while (queue.length > 0) {
      if (handle(queue.shift()) && queue.length > 0) {
        waiting = true;
        nextTask.port2.postMessage(null);
        return;
      }
    }
  };
  nextTask.port1.onmessage = drain;
  const deliver = (batch) => {
    queue.push(...batch);
    if (!waiting) {
      drain();
    }
  };
  // The next batch is asked for before this one is handed out, so the shell can answer it meanwhile.
  const readStream = () =>
    request(settings.stream, '')
      .then((response) => {
        if (!response.ok) {
          throw new Error(`the launcher refused the stream (${response.status})`);
        }
        return response.json();
      })
      .then((batch) => {
        readStream();
        deliver(batch);
      }, rethrowLater);
  readStream();

  const shellCall = (op, args) => call({ shell: op, args: args === undefined ? {} : args });
  const startDrag = () => shellCall('startDrag');
  const toggleMaximize = () => shellCall('toggleMaximize');
  // A press on the bar moves the window; a double press maximises or restores it, as a title bar does.
  document.addEventListener('mousedown', (e) => {
    if (e.button === 0 && e.target instanceof Element && e.target.hasAttribute('data-drag-region')) {
      (e.detail === 2 ? toggleMaximize : startDrag)();
    }
  });

  Object.defineProperty(window, 'veskaroth', {
    value: Object.freeze({
      origin: String(settings.origin),
      imageHosts: Object.freeze(settings.imageHosts.map(String)),
      language: settings.language == null ? null : String(settings.language),
      invoke: (cmd, args) => call({ cmd: String(cmd), args: args === undefined ? {} : args }),
      listen,
      window: Object.freeze({
        minimize: () => shellCall('minimize'),
        toggleMaximize,
        close: () => shellCall('close'),
        startDrag,
      }),
      dialog: Object.freeze({
        open: (options) => shellCall('open', options),
      }),
    }),
  });
})
