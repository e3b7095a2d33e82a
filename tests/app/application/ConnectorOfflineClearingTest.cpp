#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/application/ConnectorOfflineClearing.h"
#include "common/json/JsonParserError.h"

namespace
{

using application::connectorOfflineClearingReply;

TEST(ConnectorOfflineClearingTest, AgentWithAnotherValueIsToldTheConfiguredOne)
{
    const struct
    {
        const char* body;
        std::optional<std::string> reply;
    } cases[] = {
        {R"({"clearOffline":"2026-01-01"})", R"({"clearOffline":{"value":"2026-12-16 \"now\""}})"},
        {R"({"clearOffline":""})", R"({"clearOffline":{"value":"2026-12-16 \"now\""}})"},
        {R"({"clearOffline":"2026-12-16 \"now\""})", std::nullopt},
        {R"({"status":"online"})", std::nullopt},
        {R"([1,2])", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectorOfflineClearingReply(c.body, "2026-12-16 \"now\""), c.reply) << c.body;
}

TEST(ConnectorOfflineClearingTest, MalformedRequestsAreParserErrors)
{
    EXPECT_THROW(connectorOfflineClearingReply(R"({"clearOffline":5})", "x"), JsonParserError);
    EXPECT_THROW(connectorOfflineClearingReply("not json", "x"), JsonParserError);
    try {
        connectorOfflineClearingReply(R"({"clearOffline":{"a":1}})", "x");
        FAIL() << "no error";
    }
    catch (const JsonParserError& e) {
        EXPECT_STREQ(e.what(), "The value can not be converted to string type");
    }
}

}  // namespace
