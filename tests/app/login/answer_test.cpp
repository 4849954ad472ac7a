/*
 * Checks the two text steps around a service answer: parse_answer turns a body into optional
 * fields or refuses it whole, and answer_error with error_text_for_ui turns a service code into
 * the "code|detail" text for the page.
 */
#include <gtest/gtest.h>

#include "app/login/answer.hpp"

namespace vl {
namespace {

// A null field counts as absent, 255 is the highest security value accepted, and an empty object
// is a valid answer with no field set.
TEST(Answer, ReadsEveryFieldAndSkipsUnknownKeys) {
    auto a = parse_answer(R"( {"error":null,"security":255,"ticket":"t","username":"Jane","token":"abc",
                              "extra":[1,{"x":2}]} )");
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->token, "abc");
    EXPECT_EQ(a->username, "Jane");
    EXPECT_EQ(a->ticket, "t");
    EXPECT_EQ(a->security, 255);
    EXPECT_FALSE(a->error.has_value());

    auto empty = parse_answer("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->token || empty->username || empty->ticket || empty->security || empty->error);
}

// One bad field refuses the whole body. 256 no longer fits in eight bits, and 1.0 is refused
// because it is not written as an integer.
TEST(Answer, RefusesWhatIsNotAnAnswer) {
    const char* bodies[] = {
        "",
        "<html><body>502 Bad Gateway</body></html>",
        R"(["abc","Jane",null,1,null])", // the array form is not accepted here
        R"("token")",
        R"({"token":"a"} x)", // text after the value
        R"({"token":"a"}{})",
        R"({"token":"a","token":"b"})", // a repeated key
        R"({"other":1,"other":2})",
        R"({"security":256})",
        R"({"security":-1})",
        R"({"security":1.0})",
        R"({"security":"1"})",
        R"({"token":5})",
        R"({"error":false})",
        R"({"username":["x"]})",
        "{\"token\":\"\xFF\"}", // not UTF-8
    };
    for (const char* body : bodies) EXPECT_FALSE(parse_answer(body).has_value()) << body;
}

// Known codes keep an empty detail. Others become "other" with the code behind the bar, and the
// match is case-sensitive.
TEST(Answer, ErrorCodes) {
    struct Case {
        const char* service;
        const char* ui;
    } cases[] = {
        {"invalidCredentials", "invalidCredentials|"},
        {"totpRequired", "totpRequired|"},
        {"totpInvalid", "totpInvalid|"},
        {"tooManyAttempts", "tooManyAttempts|"},
        {"tooManyAttemptsIp", "tooManyAttemptsIp|"},
        {"tooMany", "tooMany|"},
        {"signedOut", "signedOut|"},
        {"", "other|"},
        {"banned", "other|banned"},
        {"InvalidCredentials", "other|InvalidCredentials"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text_for_ui(answer_error(c.service)), c.ui) << c.service;
}

} // namespace
} // namespace vl
