/*
 * Builds the JSON payload for three kinds of event and hands it to a sink. The emitters share one
 * helper, which calls the sink and turns a standard exception from it into false. No state is kept
 * between calls.
 */
#include "app/runtime/events.hpp"

#include <exception>

#include <nlohmann/json.hpp>

namespace vl {

namespace {

bool send(EventSink& sink, std::string_view event, std::string payload) {
    try {
        sink.emit(event, std::move(payload));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::string ProgressEvent::to_json() const {
    // ordered_json writes keys as they were inserted, where plain json would sort them by name, so
    // the order of these assignments is the order in the text.
    nlohmann::ordered_json j;
    j["step"] = step;
    j["name"] = name;
    j["done"] = done;
    j["total"] = total;
    j["speed"] = speed;
    j["index"] = index;
    j["count"] = count;
    // Names come from feeds and may hold invalid UTF-8; replace rather than throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emit_progress(EventSink& sink, std::string_view step, std::string_view name, std::uint64_t done,
                   std::uint64_t total, std::uint64_t speed, std::uint64_t index, std::uint64_t count) {
    ProgressEvent event{std::string(step), std::string(name), done, total, speed, index, count};
    send(sink, "progress", event.to_json());
}

bool emit_game(EventSink& sink, bool running) { return send(sink, "game", running ? "true" : "false"); }

bool emit_crash_sent(EventSink& sink, std::uint64_t report_number) {
    // A bare number is already valid JSON: report 42 goes out as the payload 42, without quotes.
    return send(sink, "crash-sent", std::to_string(report_number));
}

} // namespace vl
