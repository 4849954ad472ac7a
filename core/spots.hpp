#pragma once
// The places the player marked in the game with the renderer ("spots"): the spots file the renderer
// appends to, and the screenshot taken closest to a spot's saved time.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

inline constexpr std::string_view kSpotsFile = "Quennmist-spots.txt";

struct Spot {
    std::uint32_t number = 0;
    std::string saved;     // local "YYYY-MM-DD HH:MM:SS" as the renderer wrote it
    std::int32_t map = -1; // -1 when absent or not a whole number
    std::string gameTime;  // the in-game time up to its first space
    std::string weather = "clear";
    bool indoors = false;
    std::optional<std::string> settings; // with "/" for "\"; none when absent or "not saved"
    std::string text;                    // the whole block, CR LF line ends
};

// The spots of the game folder's spots file, newest first; empty when it cannot be read.
std::vector<Spot> read_spots(const std::filesystem::path& game_dir);
// The valid spots of a spots file's text, in file order.
std::vector<Spot> parse_spots(std::string_view text);
// The trimmed value of the first line of `block` that starts with `key` and " = ", or none.
std::optional<std::string> spot_value(std::string_view block, std::string_view key);
// The `Screenshots` entry written closest to the spot's saved local time, within ten minutes, or none.
// Between entries equally close, the one listed first wins.
std::optional<std::filesystem::path> find_spot_screenshot(const std::filesystem::path& game_dir,
                                                          std::string_view saved);

// The game's `Screenshots` folder listed once, for many spots: each lookup gives what
// find_spot_screenshot gives for the folder as it was listed, without reading the folder again.
class ScreenshotIndex {
public:
    // Lists the folder; one that cannot be listed holds no screenshot.
    explicit ScreenshotIndex(const std::filesystem::path& game_dir);
    std::optional<std::filesystem::path> find(std::string_view saved) const;

private:
    struct Shot {
        std::int64_t mtime; // whole seconds since the epoch, never negative
        std::size_t order;  // position in the listing
        std::string name;
    };
    std::filesystem::path folder_;
    std::vector<Shot> shots_; // by modification time, then listing order
};

} // namespace vl
