/*
 * Routes a call from the page to its command body. The name is looked up in one constant table,
 * whose entry gives the argument list, the body and whether it runs on the calling thread or on
 * the blocking pool. Either way the same runner extracts the arguments, calls the body and turns
 * an escaping exception into a failure answer. Pool tasks keep a reference to the context, so it
 * must outlive them.
 */
#include "app/commands/dispatch.hpp"

#include <array>
#include <exception>
#include <memory>
#include <utility>

#include "app/commands/discovery.hpp"
#include "app/commands/emberlith_commands.hpp"
#include "app/commands/launcher_update.hpp"
#include "app/commands/news.hpp"
#include "app/commands/open.hpp"
#include "app/commands/play.hpp"
#include "app/commands/prefs_command.hpp"
#include "app/commands/refresh.hpp"
#include "app/commands/spots.hpp"
#include "app/commands/status.hpp"
#include "app/login/account.hpp"
#include "app/runtime/runtime.hpp"

namespace vl {

using nlohmann::json;

namespace {

// These lists fix both the order of extraction and the positions the bodies read by: args.text(1)
// in the login body is "password" because it stands second in its list. Reordering or inserting an
// entry means changing the indices in the matching body too.
constexpr ArgSpec kStatusArgs[] = {{"refresh", ArgKind::Bool}};
constexpr ArgSpec kCheckGameArgs[] = {{"path", ArgKind::Text}};
constexpr ArgSpec kSetPrefsArgs[] = {{"prefs", ArgKind::Value}};
constexpr ArgSpec kPlayArgs[] = {{"launch", ArgKind::Bool}};
constexpr ArgSpec kWriteSettingsArgs[] = {{"values", ArgKind::TextMap}};
constexpr ArgSpec kLoginArgs[] = {
    {"username", ArgKind::Text}, {"password", ArgKind::Text}, {"code", ArgKind::OptionalText}};
constexpr ArgSpec kDetailsArgs[] = {{"locale", ArgKind::Text}};
constexpr ArgSpec kScreenshotArgs[] = {{"saved", ArgKind::Text}};
constexpr ArgSpec kSendReportArgs[] = {{"number", ArgKind::U32},
                                       {"saved", ArgKind::Text},
                                       {"message", ArgKind::Text},
                                       {"screenshot", ArgKind::Bool}};
constexpr ArgSpec kNewsPageArgs[] = {{"kind", ArgKind::Text}, {"page", ArgKind::U32}};
constexpr ArgSpec kOpenArgs[] = {{"what", ArgKind::Text}, {"url", ArgKind::OptionalText}};
constexpr ArgSpec kUpdateArgs[] = {{"install", ArgKind::Bool}};
constexpr std::span<const ArgSpec> kNone{};

// A CommandAnswer already holds finished text for both outcomes, so it is passed on as text and
// not serialised again.
void answer(const Reply& reply, CommandAnswer result) {
    if (result.ok)
        reply.ok_text(std::move(result.text));
    else
        reply.fail_text(std::move(result.text));
}

StatusJson status_json(AppContext& ctx) {
    return [&ctx] { return game_status(ctx.state, ctx.settings).serialize(); };
}

void account_login_command(AppContext& ctx, const Args& args, const Reply& reply) {
    answer(reply, account_login(ctx.state, ctx.keychain, args.text(0), args.text(1), args.optional_text(2),
                                status_json(ctx)));
}

void account_logout_command(AppContext& ctx, const Args&, const Reply& reply) {
    answer(reply, account_logout(ctx.state, ctx.keychain, status_json(ctx)));
}

void account_details_command(AppContext& ctx, const Args& args, const Reply& reply) {
    answer(reply, account_details(ctx.state, ctx.keychain, args.text(0)));
}

// Entries are found by name, so their order does not affect dispatch. The argument spans refer to
// the constant arrays above, and pointers to entries are captured by pool tasks; both stay valid
// because this data lives as long as the program.
const std::array<CommandSpec, 22> kCommands = {{
    {"status", Runs::Task, kStatusArgs, status_command},
    {"find_games", Runs::Task, kNone, find_games_command},
    {"check_game", Runs::AtOnce, kCheckGameArgs, check_game_command},
    {"set_prefs", Runs::Task, kSetPrefsArgs, set_prefs_command},
    {"play", Runs::Task, kPlayArgs, play_command},
    {"read_settings", Runs::AtOnce, kNone, read_settings_command},
    {"write_settings", Runs::AtOnce, kWriteSettingsArgs, write_settings_command},
    {"repair", Runs::AtOnce, kNone, repair_command},
    {"pause", Runs::AtOnce, kNone, pause_command},
    {"rollback_emberlith", Runs::AtOnce, kNone, rollback_emberlith_command},
    {"uninstall_emberlith", Runs::AtOnce, kNone, uninstall_emberlith_command},
    {"install_emberlith", Runs::Task, kNone, install_emberlith_command},
    {"news", Runs::Task, kNone, news_command},
    {"account_login", Runs::Task, kLoginArgs, account_login_command},
    {"account_logout", Runs::Task, kNone, account_logout_command},
    {"account_details", Runs::Task, kDetailsArgs, account_details_command},
    {"spots", Runs::AtOnce, kNone, spots_command},
    {"spot_screenshot", Runs::AtOnce, kScreenshotArgs, spot_screenshot_command},
    {"send_report", Runs::Task, kSendReportArgs, send_report_command},
    {"news_page", Runs::Task, kNewsPageArgs, news_page_command},
    {"open", Runs::AtOnce, kOpenArgs, open_command},
    {"launcher_update", Runs::Task, kUpdateArgs, launcher_update_command},
}};

// Appends the converted argument to `out`, or gives the argument error text.
template <class T>
std::optional<std::string> take(ArgResult<T> value, std::vector<Args::Value>& out) {
    if (!value) return std::move(value.error());
    // The alternative is named explicitly because json can be built from many of the other types,
    // so leaving the choice to a conversion could be ambiguous or pick the wrong alternative. The
    // accessors of Args need exactly the type that the spec's kind stands for.
    out.emplace_back(std::in_place_type<T>, std::move(*value));
    return std::nullopt;
}

// Each kind must lead to the extractor whose result type the matching Args accessor reads. A new
// ArgKind needs a case here, an alternative in Args::Value and an accessor.
std::optional<std::string> extract_one(std::string_view command, const ArgSpec& spec, const json& payload,
                                       std::vector<Args::Value>& out) {
    switch (spec.kind) {
    case ArgKind::Bool:
        return take(arg_bool(command, payload, spec.key), out);
    case ArgKind::Text:
        return take(arg_text(command, payload, spec.key), out);
    case ArgKind::OptionalText:
        return take(arg_optional_text(command, payload, spec.key), out);
    case ArgKind::U32:
        return take(arg_u32(command, payload, spec.key), out);
    case ArgKind::Value:
        return take(arg_value(command, payload, spec.key), out);
    case ArgKind::TextMap:
        return take(arg_text_map(command, payload, spec.key), out);
    }
    // Reached only with a kind outside the cases above; the text then becomes the call's argument
    // error.
    return std::string("unknown argument kind");
}

// Extracts the arguments and runs the body; whatever happens, the call is answered.
void run_command(const CommandSpec& spec, AppContext& ctx, const json& payload, const Reply& reply) {
    // Extraction is inside the try as well, because building values and error texts can throw. A
    // body that reads an argument with the wrong accessor or index also ends here, since std::get
    // and at() throw, and the page receives an "other|" text.
    try {
        auto args = extract_args(spec.name, spec.args, payload);
        if (!args) {
            reply.fail_text(std::move(args.error()));
            return;
        }
        spec.body(ctx, *args, reply);
    } catch (const std::exception& e) {
        reply.fail_text(std::string("other|") + e.what());
    } catch (...) {
        reply.fail_text("other|unexpected failure");
    }
}

} // namespace

// Values are appended in the order of `specs`, so position i in the result belongs to specs[i].
// With two bad arguments only the first is reported, and a command without arguments succeeds
// whatever the payload is.
ArgResult<Args> extract_args(std::string_view command, std::span<const ArgSpec> specs, const json& payload) {
    std::vector<Args::Value> values;
    values.reserve(specs.size());
    for (const auto& spec : specs)
        if (auto error = extract_one(command, spec, payload, values))
            return std::unexpected(std::move(*error));
    return Args(std::move(values));
}

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : kCommands)
        if (spec.name == name) return &spec;
    return nullptr;
}

// The lookup comes before `reply_fn` is moved, which leaves the callback usable by the caller when
// the result is false. True means only that the call was accepted: a pool command may still be
// running and may yet answer with a failure.
bool dispatch_command(AppContext& ctx, std::string name, json payload, ReplyFn reply_fn) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    Reply reply(std::move(reply_fn));
    if (spec->runs == Runs::AtOnce) {
        run_command(*spec, ctx, payload, reply);
        return true;
    }
    // Task bodies wait on the service and on files, so they run on the blocking pool; the caller's
    // thread is free again at once and nobody awaits the task.
    auto shared_payload = std::make_shared<const json>(std::move(payload));
    ctx.runtime.spawn_blocking(
        [spec, &ctx, shared_payload, reply] { run_command(*spec, ctx, *shared_payload, reply); });
    return true;
}

std::string command_not_found_text(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::function<void(std::string, json, ReplyFn)> command_handler(AppContext& ctx) {
    return [&ctx](std::string name, json payload, ReplyFn reply) {
        // The name is checked here first because the dispatch below moves the callback and the
        // name away, and the rejection needs both. An empty callback is skipped, since calling an
        // empty std::function throws.
        if (!find_command(name)) {
            if (reply) reply(CommandAnswer{false, command_not_found_text(name)});
            return;
        }
        dispatch_command(ctx, std::move(name), std::move(payload), std::move(reply));
    };
}

} // namespace vl
