// A web-process extension for the start-up benchmark: before any script of the page runs, it gives
// the page a record of its start, `__vlTimeline`, which the benchmark reads once the page is drawn.
// It changes nothing that the page or the shell does, and reads the launcher's bridge in both of
// the forms it has had (script messages, then requests to the page's own origin), so that the
// benchmark can measure an earlier build of the launcher too:
// - `calls`: each call the page module sends to the shell, with when it was sent, when the shell's
//   acknowledgement came back (the shell gives it as soon as it has taken the call, before the
//   command runs) and, for the page's commands (`veskaroth.invoke`), when the answer settled it;
// - `frames`: the time of each frame in which the page asked for an animation frame.
// Times are milliseconds since the epoch, as `performance.timeOrigin + performance.now()`.
#include <webkit2/webkit-web-extension.h>

namespace {

constexpr const char* recorder = R"js((() => {
  'use strict';
  const clock = () => performance.timeOrigin + performance.now();
  const calls = [];
  const frames = [];
  Object.defineProperty(window, '__vlTimeline', { value: { calls, frames } });

  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    return raf.call(window, (t) => {
      const at = performance.timeOrigin + t;
      if (frames[frames.length - 1] !== at) frames.push(at);
      return callback(t);
    });
  };

  // A call as the page module sends it: {"id", "cmd" or "shell", "args"}; `send` sends it and
  // gives what acknowledges it.
  const sent = (text, send) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return send();
    }
    if (!message || typeof message.id !== 'number') return send();
    const call = { id: message.id, name: message.cmd ?? `window.${message.shell}`, sent: clock() };
    calls.push(call);
    return Promise.resolve(send()).then(
      (value) => {
        call.acked = clock();
        return value;
      },
      (e) => {
        call.acked = clock();
        throw e;
      },
    );
  };
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (handlers && handlers.vl) {
    const handler = Object.getPrototypeOf(handlers.vl);
    const postMessage = handler.postMessage;
    handler.postMessage = function (text) {
      return sent(text, () => postMessage.call(this, text));
    };
  }
  const fetchNow = window.fetch;
  window.fetch = function (resource, options) {
    const body = options && options.method === 'POST' ? options.body : undefined;
    const send = () => fetchNow.call(window, resource, options);
    return typeof body === 'string' && body !== '' ? sent(body, send) : send();
  };

  // The page module defines `veskaroth`; its commands are timed until their answers settle them.
  // Only that one definition is changed, then Object.defineProperty is the engine's own again.
  const define = Object.defineProperty;
  Object.defineProperty = function (target, key, descriptor) {
    if (target === window && key === 'veskaroth' && descriptor && descriptor.value) {
      Object.defineProperty = define;
      const invoke = descriptor.value.invoke;
      const bridge = Object.freeze({
        ...descriptor.value,
        invoke: (...args) => {
          const before = calls.length;
          const answer = invoke(...args);
          const call = calls[before];
          if (call) {
            const settled = () => {
              call.answered = clock();
            };
            answer.then(settled, settled);
          }
          return answer;
        },
      });
      descriptor = { ...descriptor, value: bridge };
    }
    return define.call(Object, target, key, descriptor);
  };
})();)js";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
    g_object_unref(jsc_context_evaluate(js, recorder, -1));
    g_object_unref(js);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
