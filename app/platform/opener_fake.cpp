/*
 * Both operations end in one recorder, which notes the call under the mutex before it decides the
 * outcome, so a test can see from another thread what was asked for even when it ordered a
 * failure.
 */
#include "app/platform/opener_fake.hpp"

namespace vl {

Result<void> FakeOpener::open(const std::string& target) { return record("open", target); }

Result<void> FakeOpener::reveal(const std::filesystem::path& file) { return record("reveal", file.native()); }

void FakeOpener::fail_with(std::optional<std::string> message) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(message);
}

std::vector<FakeOpener::Call> FakeOpener::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

Result<void> FakeOpener::record(std::string action, std::string target) {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::move(action), std::move(target)});
    if (failure_) return fail(Error::message(*failure_));
    return {};
}

} // namespace vl
