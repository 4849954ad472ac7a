#pragma once
// The work items of the update-and-launch routine: what each pending item does to the game folder,
// which downloads it makes and which flags it sets for the routine's tidy-up.

#include "app/commands/emberlith_setup.hpp"
#include "app/commands/status.hpp"
#include "app/platform/settings.hpp"
#include "app/runtime/bridge.hpp"
#include "app/runtime/runtime.hpp"
#include "core/error.hpp"
#include "core/patches.hpp"
#include "core/records.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vl {

// What the items tell the routine: the patches in Data changed, the realm list was written, the
// package's setup completed.
struct WorkFlags {
    bool patches_changed = false;
    bool realmlist_written = false;
    bool setup_completed = false; // the graphics package's setup ran to its end
};

// Everything one item needs besides itself; copies and references taken by the routine.
struct WorkInputs {
    Runtime& runtime;
    EventSink& events;
    const std::atomic<bool>& pause_flag;
    std::filesystem::path game;
    std::string locale;           // the game check's client language ("enUS" when none)
    const LauncherFeed& feed;     // the feed with the realms the player may see
    const WorkPlan& plan;         // the status's decisions: realm, manifest, file entries
    std::uint64_t download_limit; // bytes per second; 0 = none
    const Settings& settings;     // the service's origin and trust
    std::size_t index = 0;        // this item's position and the number of items
    std::size_t count = 0;
    std::atomic<bool>& repair_flag; // a repair was asked for; the package item clears it
    GameRunner runner;              // the game's runner, also for a Windows extractor
};

// Carries out one item as the plan decided it. Moves report the operating system's error for
// patches and "cannotWrite" with the item's name for managed files; downloads fail as download_file
// does. A name that would leave the game folder, or a "file" item without a usable entry in the
// plan, is "notPublished". "emberlith" downloads, checks and installs the package's release;
// "setup" runs its extractor.
Result<void> run_work_item(const PendingItem& item, const WorkInputs& in, WorkFlags& flags);

} // namespace vl
