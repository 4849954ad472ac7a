#pragma once
// The crash-report task: finds the game's recent crash reports that were not handled yet, uploads
// those that concern the service (user names masked, with the dump when it is small enough) and
// records every crash it handled in crashes.json, so that none is sent twice.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "app/runtime/bridge.hpp"

namespace vl {

class AppState;
class Runtime;

inline constexpr std::chrono::seconds kCrashUploadTimeout{300};

// One run, on the calling thread: scan, record, upload until the first failure. `now` dates the
// candidates. A run that finds another one under way ends at once.
void run_crash_reports(AppState& state, EventSink& events, std::string_view launcher_version,
                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Starts a detached run after `delay`; it works on the runtime's blocking pool (files, a long upload).
void send_crash_reports(Runtime& runtime, std::shared_ptr<AppState> state, EventSink& events,
                        std::string launcher_version, std::chrono::seconds delay);

} // namespace vl
