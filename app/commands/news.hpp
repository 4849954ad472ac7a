#pragma once
// Commands `news` and `news_page`: the service's news documents, passed to the page as they came
// (keys in the service's own order).

#include <string_view>

#include "app/commands/context.hpp"
#include "app/commands/dispatch.hpp"

namespace vl {

// Whether `kind` names a news page kind ("announcements" or "changelog", exactly).
bool is_news_kind(std::string_view kind);

void news_command(AppContext& ctx, const Args& args, const Reply& reply);
void news_page_command(AppContext& ctx, const Args& args, const Reply& reply);

} // namespace vl
