/*
 * Holds the demo's posts as constant lists and turns them into JSON, four to a page. news_document
 * gives the first page of both lists with their page counts, and news_page gives the later ones,
 * so a client reads the document first and then asks for pages 2 up to the count. Both go through
 * page_posts and post_json, which put the caller's origin before each path to make full URLs.
 * Nothing changes after start-up, so no locking is needed.
 */
#include "service/demo_news.hpp"

#include <vector>

namespace vl::demo {
using ojson = nlohmann::ordered_json;

namespace {

// Six announcements make two pages of 4 and 2 posts; nine changelog entries make three pages of 4,
// 4 and 1.
constexpr int kPerPage = 4;

struct Post {
    // Also the last part of the post's URL, so it must be unique and fit in a path.
    const char* id;
    const char* title;
    // Sent as text and never parsed or sorted by: the place in the list alone decides the order,
    // so a new post has to be put in by hand where its date belongs.
    const char* date;
    // Copied to the JSON as it stands; empty for a post that names no realm.
    const char* realm;
    // Without the extension, since post_json adds ".svg".
    const char* picture; // under /img/news/, or nullptr
    const char* markdown;
};

// Newest first, as the service lists them.
const std::vector<Post> kAnnouncements = {
    {"a-108", "Winter's Veil on both realms", "2026-12-14T18:00:00Z", "", "winter-veil",
     "# Winter's Veil\n\nThe **Greatfather Winter** has arrived in Ironforge and Orgrimmar.\n\n"
     "- Gifts under the tree from **December 25**\n- The *Smokywood Pastures* vendors are back\n"
     "- Double reputation for Argent Tournament dailies\n\n"
     "> Keep an eye on the sky over Dun Morogh.\n\n"
     "Read the [event guide](https://veskaroth.example/en/veskaroth/how-to) for the full list."},
    {"a-107", "Glaswynde: Icecrown Citadel opens", "2026-12-09T17:30:00Z", "glaswynde", "icecrown",
     "# The Citadel awaits\n\nThe gates of **Icecrown Citadel** open on Glaswynde this Thursday.\n\n"
     "## What changes\n\n1. The Lower Spire is open at once\n2. The Plagueworks follow a week later\n"
     "3. The Frozen Throne needs every wing cleared\n\nUse `/raidinfo` to see your locks."},
    {"a-106", "Maintenance on Tuesday", "2026-12-02T08:00:00Z", "veskaroth", nullptr,
     "Both realms will be down for **about one hour** on Tuesday from 06:00 UTC for a hardware move."},
    {"a-105", "The launcher learns French", "2026-11-25T12:00:00Z", "", nullptr,
     "# Bienvenue\n\nThe launcher now speaks **French**. Choose it under *Settings → Language*."},
    {"a-104", "Arena season 8 ends", "2026-11-18T16:00:00Z", "veskaroth", "arena",
     "# Season 8\n\nThe season ends on **November 30**. Titles are granted the day after.\n\n"
     "| Bracket | Cut-off |\n|---|---|\n| 2v2 | 2310 |\n| 3v3 | 2250 |\n| 5v5 | 2100 |"},
    {"a-103", "Welcome to Glaswynde", "2026-11-01T15:00:00Z", "glaswynde", nullptr,
     "# A new realm\n\nGlaswynde opens with new spells, items and a world that progresses with you."},
};

// The newest entry of each realm, 3.4.1 and 1.9.0, has the version that the service's patch
// manifest states for that realm's patch, so a new release has to be entered in both places.
const std::vector<Post> kChangelog = {
    {"c-319", "3.4.1", "2026-12-12T10:00:00Z", "veskaroth", nullptr,
     "## Fixes\n\n- Lich King: *Defile* no longer hits players behind the platform edge\n"
     "- Auction house searches are faster\n- `Shadowmourne` quest items drop for every class"},
    {"c-318", "1.9.0", "2026-12-10T09:00:00Z", "glaswynde", nullptr,
     "## New\n\n- Three new dungeon sets\n- The *Frostwyrm* mount drops from heroic Sindragosa"},
    {"c-317", "3.4.0", "2026-12-04T10:00:00Z", "veskaroth", nullptr,
     "## Changes\n\n- Battleground queues are shared across both factions\n- Guild bank logs keep 30 days"},
    {"c-316", "1.8.2", "2026-11-28T11:00:00Z", "glaswynde", nullptr,
     "- Fixed a crash when opening the talent pane on a fresh character"},
    {"c-315", "3.3.9", "2026-11-20T10:00:00Z", "veskaroth", nullptr,
     "- Wintergrasp starts every 2 h 30 min\n- Vault of Archavon locks reset with the weekly reset"},
    {"c-314", "1.8.1", "2026-11-14T10:00:00Z", "glaswynde", nullptr, "- Balance pass on the new spells"},
    {"c-313", "3.3.8", "2026-11-06T10:00:00Z", "veskaroth", nullptr,
     "- Mail arrives at once between characters of one account"},
    {"c-312", "1.8.0", "2026-11-01T10:00:00Z", "glaswynde", nullptr,
     "# Launch build\n\nThe first build of Glaswynde."},
    {"c-311", "3.3.7", "2026-10-25T10:00:00Z", "veskaroth", nullptr,
     "- Pet happiness no longer drops while dismissed"},
};

ojson post_json(const std::string& origin, const Post& p) {
    // Stays an empty array for a post without a picture, so "images" has the same type in every
    // post.
    ojson images = ojson::array();
    if (p.picture)
        images.push_back(
            {{"url", origin + "/img/news/" + p.picture + ".svg"}, {"width", 320}, {"height", 180}});
    return {{"id", p.id},
            {"title", p.title},
            {"date", p.date},
            {"realm", p.realm},
            {"url", origin + "/en/news/" + p.id},
            {"markdown", p.markdown},
            {"images", images}};
}

// Gives a pointer to one of the constant lists, which the caller does not own, or null for an
// unknown kind.
const std::vector<Post>* posts_of(const std::string& kind) {
    if (kind == "announcements") return &kAnnouncements;
    if (kind == "changelog") return &kChangelog;
    return nullptr;
}

int page_count(const std::vector<Post>& posts) {
    // Rounds up: 9 posts give (9 + 3) / 4 = 3 pages and 8 give 2. An empty list has no pages.
    return static_cast<int>((posts.size() + kPerPage - 1) / kPerPage);
}

ojson page_posts(const std::string& origin, const std::vector<Post>& posts, int page) {
    ojson out = ojson::array();
    // Pages count from 1, and a lower number would wrap to a huge index. Page 3 of the changelog
    // starts at index 8 and holds the ninth post alone.
    const std::size_t first = static_cast<std::size_t>(page - 1) * kPerPage;
    for (std::size_t i = first; i < posts.size() && i < first + kPerPage; ++i)
        out.push_back(post_json(origin, posts[i]));
    return out;
}

} // namespace

ojson news_document(const std::string& origin) {
    return {{"announcements", page_posts(origin, kAnnouncements, 1)},
            {"changelog", page_posts(origin, kChangelog, 1)},
            {"pages", {{"announcements", page_count(kAnnouncements)}, {"changelog", page_count(kChangelog)}}},
            {"updated", "2026-12-14T18:00:00Z"}};
}

std::optional<ojson> news_page(const std::string& origin, const std::string& kind, int page) {
    const auto* posts = posts_of(kind);
    // The null test must come first, as page_count needs a list. Page 1 is refused because
    // news_document carries it: for announcements only page 2 passes.
    if (!posts || page < 2 || page > page_count(*posts)) return std::nullopt;
    return ojson{{"posts", page_posts(origin, *posts, page)}};
}

} // namespace vl::demo
