// A web-process extension for the real-window tests and the soak: it gives the page a
// `collectGarbage()` that runs a full JavaScript collection at once, so that a memory reading does
// not depend on when the engine last chose to collect. A driven launcher, and the start-up
// benchmark's bare window, load it from the folder named by VL_WEB_EXTENSIONS; no other start
// loads extensions.
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

// JavaScriptCore exports this for its own tests (a full, synchronous collection); no public
// header declares it. JSGarbageCollect only hints that a collection would be welcome.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef);

namespace {

void collect(gpointer page) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context =
        webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(WEBKIT_WEB_PAGE(page)));
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSSynchronousGarbageCollectForDebugging(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* function =
        jsc_value_new_function(js, "collectGarbage", G_CALLBACK(collect), page, nullptr, G_TYPE_NONE, 0);
    jsc_context_set_value(js, "collectGarbage", function);
    g_object_unref(function);
    g_object_unref(js);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
