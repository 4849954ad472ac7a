#include "app/commands/news.hpp"

#include "app/net/endpoints.hpp"
#include "app/net/fetch.hpp"
#include "core/json_read.hpp"

namespace vl {
namespace {

// The document at `url`, read by the strict reader so that the page gets the service's key order
// and never a document with a key given twice; a failure's outermost message otherwise.
void answer_document(const std::string& url, const Reply& reply) {
    auto text = fetch_text(url);
    if (!text) return reply.fail_text("other|" + text.error().message_text());
    auto doc = parse_json_doc(*text);
    if (!doc) return reply.fail_text("other|the answer of " + url + " is not JSON");
    if (!doc->repeated.empty())
        return reply.fail_text("other|the answer of " + url + " repeats the key " +
                               doc->repeated.begin()->second);
    reply.ok(doc->value);
}

} // namespace

bool is_news_kind(std::string_view kind) { return kind == "announcements" || kind == "changelog"; }

void news_command(AppContext&, const Args&, const Reply& reply) { answer_document(news_url(), reply); }

void news_page_command(AppContext&, const Args& args, const Reply& reply) {
    const std::string& kind = args.text(0);
    if (!is_news_kind(kind)) return reply.fail_text("other|");
    answer_document(news_page_url(kind, args.u32(1)), reply);
}

} // namespace vl
