// Times the `spots` answer for a game folder of 500 spots and 5,000 screenshots: the folder listed
// once for all spots (as the command does) against a listing per spot (as it did before), checks
// that both find the same screenshots, and prints the figures and their ratio.
//
//     spots_bench [folder] [spots] [screenshots]
//
// The folder defaults to "bench-spots" in the working folder and is removed at the end.

#include "app/commands/spots.hpp"
#include "bench/bench_tools.hpp"
#include "core/local_time.hpp"
#include "core/spots.hpp"
#include "tests/support/temp_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::bench::Clock;
using vl::bench::seconds_since;

constexpr int kRounds = 5;

// "2024-05-01 08:00:00" plus `seconds`, within the day.
std::string saved_text(int seconds) {
    const int at = 8 * 3600 + seconds;
    char text[32];
    std::snprintf(text, sizeof text, "2024-05-01 %02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
    return text;
}

void set_mtime(const fs::path& path, std::int64_t seconds) {
    const timespec ts[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), ts, 0) != 0) {
        std::fprintf(stderr, "cannot set the time of %s\n", path.c_str());
        std::exit(1);
    }
}

template <typename Run>
double best_of(Run run) {
    double best = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::absolute(argc > 1 ? argv[1] : "bench-spots");
    const int spot_count = argc > 2 ? std::atoi(argv[2]) : 500;
    const int shot_count = argc > 3 ? std::atoi(argv[3]) : 5000;
    if (spot_count <= 0 || shot_count <= 0) return 2;
    const fs::path game = folder / "game";
    fs::create_directories(game / "Screenshots");

    // One spot a minute and the screenshots spread evenly over the same hours, so most spots find
    // one within reach.
    const int span = spot_count * 60;
    const std::int64_t start = *vl::local_to_unix(*vl::parse_local_date_time(saved_text(0)));
    std::string spots;
    for (int i = 0; i < spot_count; ++i)
        spots += "[spot " + std::to_string(i + 1) + "]\r\nsaved = " + saved_text(i * 60) + "\r\nmap = 571\r\n";
    vl::test::write_file(game / vl::kSpotsFile, spots);
    for (int i = 0; i < shot_count; ++i) {
        const fs::path shot = game / "Screenshots" / ("WoWScrnShot_" + std::to_string(i) + ".jpg");
        vl::test::write_file(shot, "jpg");
        set_mtime(shot, start + static_cast<std::int64_t>(i) * span / shot_count);
    }

    const vl::ReportHistory history;
    std::vector<std::string> once, each;
    const double one_listing = best_of([&] {
        once.clear();
        for (const auto& entry : vl::spot_entries(game, history))
            once.push_back(entry["screenshot"].is_null() ? "" : entry["screenshot"].get<std::string>());
    });
    const double listing_per_spot = best_of([&] {
        each.clear();
        for (const auto& spot : vl::read_spots(game)) {
            const auto shot = vl::find_spot_screenshot(game, spot.saved);
            each.push_back(shot ? shot->filename().string() : "");
        }
    });
    fs::remove_all(folder);

    if (once != each) {
        std::fprintf(stderr, "the two ways found different screenshots\n");
        return 1;
    }
    const auto found = std::count_if(once.begin(), once.end(), [](const std::string& s) { return !s.empty(); });
    std::printf("spots: %d spots, %d screenshots (%ld spots with one), best of %d rounds\n", spot_count,
                shot_count, static_cast<long>(found), kRounds);
    std::printf("  a listing per spot (before): %8.3f s\n", listing_per_spot);
    std::printf("  one listing per call (now):  %8.3f s   %.0fx faster\n", one_listing,
                listing_per_spot / one_listing);
}
