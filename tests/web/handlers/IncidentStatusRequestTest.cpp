// The reader of the incidents' status change that both incident handlers (stored and cloud incidents) take
// their request from: the path's status and reason, the body's selection, assignee and comment.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "web/handlers/IncidentStatusRequest.h"
#include "web/http/HttpRequest.h"

namespace
{

constexpr const char* kAssignee = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A missing optional adds no argument at all, so the reader sees an absent parameter and not an
// empty one.
web::HttpRequest statusRequest(std::optional<std::string> status, std::optional<std::string> reason)
{
    web::HttpRequest request;
    request.method = "POST";
    if (status)
        request.arguments.emplace_back("STATUS", *status);
    if (reason)
        request.arguments.emplace_back("STATUSREASON", *reason);
    return request;
}

// The view is valid only during the call, and several tests pass a temporary body. Whatever they
// read from the result afterwards must not depend on that text.
std::optional<web::IncidentStatusRequest> read(const web::HttpRequest& request, const std::string& body)
{
    return web::readIncidentStatusRequest(request, web::HttpRequestBodyView{body.data(), body.size()},
                                          DummyIReporting::instance());
}

TEST(IncidentStatusRequest, PathGivesStatusAndReasonAndCanceledAlwaysHasReasonZero)
{
    struct Case
    {
        std::optional<std::string> status;
        std::optional<std::string> reason;
        // When this is false, the two expected values below it are only fillers and are not
        // compared.
        bool accepted;
        std::int32_t expectedStatus;
        std::optional<std::int32_t> expectedReason;
    };
    // Statuses 0, 1, 4, 5 and 7 are accepted, while 2, 3, 8, -1, text and a missing status are
    // refused. With status 4, reasons 0 and 2 pass but 1, 5 and -1 do not. Status 5 gives reason 0
    // whatever was sent.
    for (const Case& c : std::vector<Case>{
             {"0", std::nullopt, true, 0, std::nullopt},
             {"1", std::nullopt, true, 1, std::nullopt},
             {"4", "2", true, 4, 2},
             {"4", "0", true, 4, 0},
             {"7", "4", true, 7, 4},
             {"5", std::nullopt, true, 5, 0},
             {"5", "3", true, 5, 0},
             // A canceled incident ignores even a reason that would be refused elsewhere.
             {"5", "1", true, 5, 0},
             {"4", "1", false, 0, std::nullopt},
             {"4", "5", false, 0, std::nullopt},
             {"4", "-1", false, 0, std::nullopt},
             {"2", std::nullopt, false, 0, std::nullopt},
             {"3", "2", false, 0, std::nullopt},
             {"8", std::nullopt, false, 0, std::nullopt},
             {"-1", std::nullopt, false, 0, std::nullopt},
             {"x", std::nullopt, false, 0, std::nullopt},
             {std::nullopt, "2", false, 0, std::nullopt},
         })
    {
        SCOPED_TRACE(c.status.value_or("(none)") + " / " + c.reason.value_or("(none)"));
        const auto result = read(statusRequest(c.status, c.reason), R"({"incidentIds": [3]})");
        // Refused rows stop after this check, since there is no result to look into.
        ASSERT_EQ(result.has_value(), c.accepted);
        if (!result)
            continue;
        EXPECT_EQ(result->status, c.expectedStatus);
        // Compares optionals, so no reason and reason 0 are different results: status 1 without a
        // reason must stay empty, while status 5 without one must give 0.
        EXPECT_EQ(result->reason, c.expectedReason);
    }
}

TEST(IncidentStatusRequest, BodyGivesSelectionAssigneeAndComment)
{
    const auto full = read(statusRequest("4", "3"), std::string(R"({"incidentIds": [3, 4], "assignee": ")") +
                                                        kAssignee + R"(", "comment": "seen on two hosts"})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->assignee, utils::parseUuid(kAssignee));
    EXPECT_EQ(full->comment, std::optional<std::string>("seen on two hosts"));
    // The parsed body is handed on with the result, and the selection is looked up in it and not
    // in a field of its own.
    ASSERT_TRUE(full->document);
    EXPECT_TRUE(full->document->asObject().find("incidentIds"));

    const auto bare = read(statusRequest("1", std::nullopt), R"({"incidentIds": [3]})");
    ASSERT_TRUE(bare);
    // An absent assignee is told by the nil uuid, an absent comment by an empty optional, so
    // callers have to test the two differently.
    EXPECT_TRUE(bare->assignee.is_nil());
    EXPECT_FALSE(bare->comment);

    // The console wraps some requests in "body": the selection is read from inside.
    const auto wrapped = read(statusRequest("1", std::nullopt), R"({"body": {"comment": "inner"}})");
    ASSERT_TRUE(wrapped);
    // The comment stands only inside "body", so finding it shows that the wrapper was opened
    // before the fields were read.
    EXPECT_EQ(wrapped->comment, std::optional<std::string>("inner"));
}

TEST(IncidentStatusRequest, EmptyBodyIsRefusedAndMalformedOneThrows)
{
    // An empty body, or one of white space only, gives an empty result without an exception, the
    // same answer as for a refused status.
    EXPECT_FALSE(read(statusRequest("1", std::nullopt), ""));
    EXPECT_FALSE(read(statusRequest("1", std::nullopt), "  \n"));
    // Broken syntax raises the parser's own error type. The two bodies below are valid JSON with a
    // value that does not fit, and there the test accepts any exception type.
    EXPECT_THROW(read(statusRequest("1", std::nullopt), "{not json"), utils::JsonParserError);
    EXPECT_ANY_THROW(read(statusRequest("1", std::nullopt), R"({"assignee": "nobody"})"));
    EXPECT_ANY_THROW(read(statusRequest("1", std::nullopt), R"({"comment": 12})"));
}

}  // namespace
