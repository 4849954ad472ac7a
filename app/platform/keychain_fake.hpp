#pragma once
// An in-memory keychain for tests: holds at most one secret, counts every access and can be told
// to fail each operation.

#include <mutex>

#include "app/platform/keychain.hpp"

namespace vl {

class FakeKeychain final : public Keychain {
public:
    Result<void> open() override;
    Result<void> store(std::string_view secret) override;
    Result<std::optional<std::string>> read() override;
    Result<void> forget() override;

    // Test controls and observations; all guarded so tasks on other threads may use the fake.
    void set_secret(std::optional<std::string> secret);
    std::optional<std::string> secret() const;
    void fail_open(bool on);
    void fail_store(bool on);
    void fail_read(bool on);
    void fail_forget(bool on);
    // Every call of open, store, read or forget.
    int accesses() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> secret_;
    bool fail_open_ = false, fail_store_ = false, fail_read_ = false, fail_forget_ = false;
    int accesses_ = 0;
};

} // namespace vl
