#pragma once
// The settings editor's documents as built into the program, used when the package's own
// Emberlith/settings folder lacks them.

#include "app/commands/emberlith_setup.hpp"

namespace vl {

// ui/src/settings/schema.json and presets.json, compiled in.
SettingsDocuments builtin_settings_documents();

} // namespace vl
