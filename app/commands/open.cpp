#include "app/commands/open.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/platform/opener.hpp"
#include "app/state/app_state.hpp"
#include "core/text.hpp"

namespace vl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRendererLog = "Quennmist.log";

// The opener's failure as the page shows it.
std::optional<std::string> opened(const Result<void>& result) {
    if (result) return std::nullopt;
    return "other|" + result.error().full_text();
}

// Absolute, so that the handler never takes the path for one of its options.
fs::path absolute_path(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::absolute(path, ec);
    return ec ? path : out;
}

std::optional<std::string> open_game(AppContext& ctx) {
    const auto game = game_dir(ctx.state);
    if (!game) return std::string("noGame|");
    // Only a folder goes to the file manager: a file in its place would be run or opened by
    // whatever handler its type has.
    struct stat st {};
    if (::stat(game->c_str(), &st) != 0) return "other|" + Error::from_errno(errno).message_text();
    if (!S_ISDIR(st.st_mode)) return "other|" + Error::from_errno(ENOTDIR).message_text();
    return opened(ctx.opener.open(absolute_path(*game).native()));
}

std::optional<std::string> open_logs(AppContext& ctx) {
    if (const auto game = game_dir(ctx.state)) {
        const fs::path log = fs::path(*game) / kRendererLog;
        struct stat st {};
        if (::stat(log.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return opened(ctx.opener.reveal(absolute_path(log)));
    }
    return opened(ctx.opener.open(absolute_path(ctx.state.log_path().parent_path()).native()));
}

std::optional<std::string> open_url(AppContext& ctx, const std::optional<std::string>& url) {
    if (!url || !is_openable_url(*url)) return std::string("other|");
    return opened(ctx.opener.open(*url));
}

} // namespace

bool is_openable_url(std::string_view url) {
    return url.starts_with("https://") && !has_control_or_space(url);
}

void open_command(AppContext& ctx, const Args& args, const Reply& reply) {
    const std::string& what = args.text(0);
    std::optional<std::string> error = std::string("other|");
    if (what == "game")
        error = open_game(ctx);
    else if (what == "logs")
        error = open_logs(ctx);
    else if (what == "url")
        error = open_url(ctx, args.optional_text(1));
    if (error) return reply.fail_text(std::move(*error));
    reply.ok_null();
}

} // namespace vl
