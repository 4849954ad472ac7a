#pragma once
// A minisign key pair made at run time with the `minisign` program (no secret key is ever
// committed), and signatures made with it.

#include "tests/support/temp_dir.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::test {

class MinisignKeys {
public:
    // Generates a new key pair without a password; fails the test when minisign cannot.
    MinisignKeys();

    // The public key's two-line text form.
    std::string public_text() const;
    // The form the launcher's update key setting takes: the text form in base64.
    std::string public_setting() const;
    // The signature file's text for `file`: prehashed ("ED") unless `legacy` ("Ed").
    std::string sign(const std::filesystem::path& file, std::string_view trusted_comment,
                     bool legacy = false) const;

private:
    TempDir dir_;
};

// Runs a program with an argument vector and waits for it; its exit status, or -1.
int run_program(const std::vector<std::string>& argv);

} // namespace vl::test
