/*
 * Builds errors as chains of links and turns them into text. The factories each start a chain with
 * one link, and context puts further messages in front, so the cause stays last. The readers walk
 * from the front, which makes the outermost matching link win. The page's text is chosen by link
 * kind first and falls back to the whole chain.
 */
#include "core/error.hpp"

#include <cerrno>
#include <cstring>

#include "core/text.hpp"

namespace vl {

Error Error::message(std::string msg) {
    Error e;
    e.chain_.push_back({ErrorLink::Kind::Message, std::move(msg), {}, {}, std::nullopt});
    return e;
}

Error Error::from_errno(int errnum) {
    Error e;
    // The number is kept both as a portable kind and raw, because error_text_for_ui tests both.
    e.chain_.push_back(
        {ErrorLink::Kind::Io, std::strerror(errnum), {}, static_cast<std::errc>(errnum), errnum});
    return e;
}

Error Error::from_code(const std::error_code& ec) {
    // Only values of these two categories are treated as errno numbers. For another category the
    // number would mean something else, so just its text survives.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return from_errno(ec.value());
    return message(ec.message());
}

Error Error::io(std::errc kind, std::string msg) {
    Error e;
    e.chain_.push_back({ErrorLink::Kind::Io, std::move(msg), {}, kind, std::nullopt});
    return e;
}

Error Error::coded(std::string_view code, std::string detail) {
    Error e;
    e.chain_.push_back({ErrorLink::Kind::Coded, std::string(code), std::move(detail), {}, std::nullopt});
    return e;
}

Error Error::context(std::string msg) && {
    chain_.insert(chain_.begin(), {ErrorLink::Kind::Message, std::move(msg), {}, {}, std::nullopt});
    return std::move(*this);
}

// Works on a copy, so the error it is called on keeps its chain.
Error Error::context(std::string msg) const& {
    Error copy = *this;
    return std::move(copy).context(std::move(msg));
}

std::string Error::message_text() const { return chain_.empty() ? std::string() : chain_.front().text; }

std::string Error::full_text() const {
    std::string out;
    // A message "open list" around a cause "No such file" reads "open list: No such file". A Coded
    // link adds its code without its detail.
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (i) out += ": ";
        out += chain_[i].text;
    }
    return out;
}

const ErrorLink* Error::find_coded() const {
    for (const auto& link : chain_)
        if (link.kind == ErrorLink::Kind::Coded) return &link;
    return nullptr;
}

bool Error::has_code(std::string_view code) const {
    // Compares with the outermost Coded link alone; a different code deeper in the chain is not
    // found.
    const ErrorLink* c = find_coded();
    return c && c->text == code;
}

Error coded_error(std::string_view code, std::string_view detail) {
    return Error::coded(code, std::string(detail));
}

Error coded_error_owned(std::string_view code, std::string detail) {
    return Error::coded(code, std::move(detail));
}

Error not_published_error(std::string_view path) {
    return Error::coded("notPublished", lossy_utf8(final_name(path)));
}

Error cannot_write_error(std::string_view name, Error /*failure*/) {
    return Error::coded("cannotWrite", std::string(name));
}

std::string error_text_for_ui(const Error& error) {
    // Looked for before the Io links, so a coded error wins even when a permission failure is in
    // the same chain. The bar is written even when the detail is empty.
    if (const ErrorLink* c = error.find_coded()) return c->text + "|" + c->detail;
    for (const auto& link : error.chain()) {
        if (link.kind != ErrorLink::Kind::Io) continue;
        const bool denied = link.io_kind == std::errc::permission_denied ||
                            link.io_kind == std::errc::operation_not_permitted;
        if (denied || link.raw_os_error == 32) return "locked|";
    }
    return "other|" + error.full_text();
}

} // namespace vl
