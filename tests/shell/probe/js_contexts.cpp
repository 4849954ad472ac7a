// Counts the JavaScript contexts that WebKit builds in the shell's own process: linked into
// shell_probe ahead of JavaScriptCore, so that WebKit's calls reach these definitions, which count
// and hand each call on to JavaScriptCore's own.

#include "tests/shell/probe/js_contexts.hpp"

#include <JavaScriptCore/JSContextRef.h>
#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<int> created{0};

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" JSGlobalContextRef JSGlobalContextCreate(JSClassRef global_class) {
    static const auto create = next<JSGlobalContextRef (*)(JSClassRef)>("JSGlobalContextCreate");
    ++created;
    return create(global_class);
}

extern "C" JSGlobalContextRef JSGlobalContextCreateInGroup(JSContextGroupRef group, JSClassRef global_class) {
    static const auto create =
        next<JSGlobalContextRef (*)(JSContextGroupRef, JSClassRef)>("JSGlobalContextCreateInGroup");
    ++created;
    return create(group, global_class);
}

int vl_probe_js_contexts() { return created; }
