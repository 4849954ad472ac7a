#pragma once
// An opener for tests: records every call and can be told to fail.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/opener.hpp"

namespace vl {

class FakeOpener final : public Opener {
public:
    struct Call {
        std::string action; // "open" or "reveal"
        std::string target;
        bool operator==(const Call&) const = default;
    };

    Result<void> open(const std::string& target) override;
    Result<void> reveal(const std::filesystem::path& file) override;

    // Every later call fails with this message (none: calls succeed); failed calls are recorded.
    void fail_with(std::optional<std::string> message);
    std::vector<Call> calls() const;

private:
    Result<void> record(std::string action, std::string target);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::optional<std::string> failure_;
};

} // namespace vl
