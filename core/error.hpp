#pragma once
// Errors are values: every fallible operation returns Result<T>, whose error is a chain of links
// from the outermost context message down to the innermost cause.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace vl {

struct ErrorLink {
    enum class Kind { Message, Coded, Io };
    Kind kind = Kind::Message;
    std::string text;                // Message: the message; Coded: the code; Io: the system's message
    std::string detail;              // Coded only
    std::errc io_kind{};             // Io only
    std::optional<int> raw_os_error; // Io only, when the error came from the operating system
};

class Error {
public:
    // A plain message with no cause.
    static Error message(std::string msg);
    // An I/O error from an errno value (keeps the raw number).
    static Error from_errno(int errnum);
    // An I/O error from a std::error_code (system or generic category keeps the raw number).
    static Error from_code(const std::error_code& ec);
    // An I/O error made with a kind rather than from the operating system.
    static Error io(std::errc kind, std::string msg);
    // The Coded value: `code` is a camelCase word, `detail` what it concerns.
    static Error coded(std::string_view code, std::string detail);

    // Wraps the chain in a context message, which becomes the outermost link.
    Error context(std::string msg) &&;
    Error context(std::string msg) const&;

    const std::vector<ErrorLink>& chain() const { return chain_; }
    // The outermost link's message (a Coded prints its code alone).
    std::string message_text() const;
    // The alternate form: every message, outermost first, joined by ": ".
    std::string full_text() const;
    // The first Coded link, outermost first, or null.
    const ErrorLink* find_coded() const;
    bool has_code(std::string_view code) const;

private:
    std::vector<ErrorLink> chain_; // outermost first
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

Error coded_error(std::string_view code, std::string_view detail);
Error coded_error_owned(std::string_view code, std::string detail);
// "notPublished" with the last name of `path` (empty when it has none); the refused response's
// body never enters the error.
Error not_published_error(std::string_view path);
// "cannotWrite" with `name`; the write's own error is dropped on purpose so that the page shows
// which file failed rather than a bare "locked|".
Error cannot_write_error(std::string_view name, Error failure);

// The single text a failed command hands to the page: "code|detail", "locked|" or "other|chain".
std::string error_text_for_ui(const Error& error);

} // namespace vl
