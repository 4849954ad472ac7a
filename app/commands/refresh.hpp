#pragma once
// The status refresh: the account check, then the launcher feed, the patch manifest and the
// graphics package's release, stored together as the service data.

#include <string>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"
#include "app/commands/status.hpp"

namespace vl {

// Never fails: what cannot be fetched leaves the stored data (see RemoteState), and `online`
// records whether the launcher feed was fetched. Blocks while it waits for the service.
void refresh_status(AppContext& ctx);

// The status computation of the `status` command.
LauncherStatus status_snapshot_task(AppContext& ctx);

// Command `status` (refresh: bool).
void status_command(AppContext& ctx, const Args& args, const Reply& reply);

// Runs one blocking-pool step of a command, answering an exception that escapes it as "other|".
void run_pool_step(AppContext& ctx, const Reply& reply, std::function<void(const Reply&)> step);

} // namespace vl
