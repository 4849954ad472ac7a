#include "app/commands/news.hpp"

#include "app/net/endpoints.hpp"
#include "app/net/fetch.hpp"
#include "app/state/app_state.hpp"
#include "core/json_read.hpp"

namespace vl {
namespace {

// The document at `url`, read by the strict reader so that the page gets the service's key order
// and never a document with a key given twice; a failure's outermost message otherwise.
void answer_document(const Settings& settings, const std::string& url, const Reply& reply) {
    auto text = fetch_text(settings, url);
    if (!text) return reply.fail_text("other|" + text.error().message_text());
    auto doc = parse_json_doc(*text);
    if (!doc) return reply.fail_text("other|the answer of " + url + " is not JSON");
    if (const auto repeated = doc->repeated.any())
        return reply.fail_text("other|the answer of " + url + " repeats the key " + *repeated);
    reply.ok(doc->value);
}

} // namespace

bool is_news_kind(std::string_view kind) { return kind == "announcements" || kind == "changelog"; }

void news_command(AppContext& ctx, const Args&, const Reply& reply) {
    const Settings& settings = ctx.state.settings();
    answer_document(settings, news_url(settings), reply);
}

void news_page_command(AppContext& ctx, const Args& args, const Reply& reply) {
    const std::string& kind = args.text(0);
    if (!is_news_kind(kind)) return reply.fail_text("other|");
    const Settings& settings = ctx.state.settings();
    answer_document(settings, news_page_url(settings, kind, args.u32(1)), reply);
}

} // namespace vl
