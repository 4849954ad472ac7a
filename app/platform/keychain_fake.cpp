/*
 * A keychain held in memory, whose operations can be told to fail one by one. Each keychain
 * operation locks the mutex, counts the access, then either returns its set failure or works on
 * the single optional secret. The setters and getters take the same lock but are neither counted
 * nor made to fail.
 */
#include "app/platform/keychain_fake.hpp"

namespace vl {

Result<void> FakeKeychain::open() {
    std::lock_guard lock(mutex_);
    ++accesses_;
    if (fail_open_) return fail(Error::message("keychain unavailable: no secret service"));
    return {};
}

Result<void> FakeKeychain::store(std::string_view secret) {
    std::lock_guard lock(mutex_);
    ++accesses_;
    // Returns before the assignment, so a refused store leaves the earlier secret in place.
    if (fail_store_) return fail(Error::message("keychain store failed: refused"));
    secret_ = std::string(secret);
    return {};
}

Result<std::optional<std::string>> FakeKeychain::read() {
    std::lock_guard lock(mutex_);
    ++accesses_;
    if (fail_read_) return fail(Error::message("keychain read failed: locked"));
    return secret_;
}

Result<void> FakeKeychain::forget() {
    std::lock_guard lock(mutex_);
    ++accesses_;
    if (fail_forget_) return fail(Error::message("keychain delete failed: refused"));
    // Clearing an empty optional does nothing, so forgetting twice succeeds.
    secret_.reset();
    return {};
}

void FakeKeychain::set_secret(std::optional<std::string> secret) {
    std::lock_guard lock(mutex_);
    secret_ = std::move(secret);
}

std::optional<std::string> FakeKeychain::secret() const {
    std::lock_guard lock(mutex_);
    return secret_;
}

// The setting lasts until it is switched off again.
void FakeKeychain::fail_open(bool on) {
    std::lock_guard lock(mutex_);
    fail_open_ = on;
}
void FakeKeychain::fail_store(bool on) {
    std::lock_guard lock(mutex_);
    fail_store_ = on;
}
void FakeKeychain::fail_read(bool on) {
    std::lock_guard lock(mutex_);
    fail_read_ = on;
}
void FakeKeychain::fail_forget(bool on) {
    std::lock_guard lock(mutex_);
    fail_forget_ = on;
}

// Failed attempts are included, as the count rises before the failure test.
int FakeKeychain::accesses() const {
    std::lock_guard lock(mutex_);
    return accesses_;
}

} // namespace vl
