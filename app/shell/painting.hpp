#pragma once
// How the web process paints, for the launcher and for the start-up benchmark's bare window, which
// must paint the same way. Header only: the bare window links nothing of the launcher's.

#include <cstdlib>

namespace vl::shell {

// The web process paints its tiles on the processor rather than through GL, unless the user chose
// otherwise. The page is still composited (its frosted panels need that), but GL painting keeps a
// cache of textures that, under a software GL, grows by hundreds of MiB as the player moves between
// screens. Call it before WebKit starts: its web process inherits it.
inline void paint_on_the_processor() { setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0); }

} // namespace vl::shell
