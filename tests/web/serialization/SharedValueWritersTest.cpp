/*
 * Tests small value writers that other serializers share, together with the readers and formatters
 * that belong to them. Localized names are written, joined into one text and read back from a JSON
 * column; a webhook receiver has its address split into host and port; server information,
 * integers and flat document items are checked as exact text. Most checks go through compact(),
 * which runs one callback on a fresh serializer. The failure cases also fix which exception type
 * the callers get.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json/JsonParserError.h"
#include "common/serialization/FlatDocumentItem.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/Ticks.h"
#include "db/access/LocalizedName.h"
#include "web/serialization/SharedValueWriters.h"

namespace
{

// The callback has to write one complete value, because the text is taken right after it returns.
std::string compact(const std::function<void(utils::ISerializer&)>& write)
{
    utils::JsonSerializer serializer(true);
    write(serializer);
    return serializer.takeText();
}

TEST(SharedValueWritersTest, LocalizedNamesWrittenJoinedAndRead)
{
    EXPECT_EQ(compact([](auto& s) {
                  web::serializeLocalizedName(s, {"malware", std::nullopt});
              }),
              R"({"name": "malware","localizedName": null})");
    EXPECT_EQ(compact([](auto& s) {
                  web::serializeLocalizedName(s, {"a\"b", "Zł\u00f3"});
              }),
              R"({"name": "a\"b","localizedName": "Zł)"
              "\u00f3"
              R"("})");

    // The localized name wins where there is one, otherwise the plain name is used: "a" has none
    // and stays, "b" becomes "B". The separator stands between names only, so one name has none
    // and an empty list gives an empty text.
    EXPECT_EQ(web::joinLocalizedNames({{"a", std::nullopt}, {"b", "B"}}, "&#1;"), "a&#1;b");
    EXPECT_EQ(web::joinLocalizedNames({{"only", std::nullopt}}, "&#1;"), "only");
    EXPECT_EQ(web::joinLocalizedNames({}, "&#1;"), "");

    const std::vector<da::LocalizedName> expected = {{"a", std::nullopt}, {"b", "Bee"}, {"c", std::nullopt}};
    // A localizedName of null reads the same as none at all, and the unknown member "other" is
    // skipped.
    EXPECT_EQ(da::parseJsonArrayColumn(R"([{"name":"a"},{"name":"b","localizedName":"Bee"},)"
                                       R"({"name":"c","localizedName":null,"other":1}])"),
              expected);
    EXPECT_TRUE(da::parseJsonArrayColumn("[]").empty());
    // In turn: no name, a localized name of the wrong type, a name of the wrong type, an object in
    // place of the array, an item that is no object, text cut short, and empty text. All of them
    // have to end in the same exception type.
    for (const char* bad : {R"([{"localizedName":"x"}])", R"([{"name":"a","localizedName":5}])", R"([{"name":5}])",
                            R"({"name":"a"})", R"(["a"])", "[{", ""})
        EXPECT_THROW(da::parseJsonArrayColumn(bad), utils::JsonParserError) << bad;
    try
    {
        // Does not use EXPECT_THROW, because the message is checked too. Should nothing be thrown
        // here, the loop above has already reported the same input.
        da::parseJsonArrayColumn(R"([{"localizedName":"x"}])");
    }
    catch (const utils::JsonParserError& error)
    {
        EXPECT_STREQ(error.what(), "The requested field can not be found: name");
    }
}

TEST(SharedValueWritersTest, WebhookReceiverForTheConsole)
{
    da::WebhooksReceiverDbRecord receiver;
    receiver.id = 4;
    receiver.address = "hooks.example.test/in/alerts:8443";
    // The port follows the last colon, and the colons inside the brackets belong to the IPv6
    // address. The text is expected to split into [fd00::1] and 9000.
    receiver.secondAddress = "[fd00::1]:9000";
    receiver.webhookId = "s\"ecret";
    receiver.lastAlarmId = 11;
    receiver.lastIncidentId = 12;
    receiver.lastAlarmChangeId = 5000000000;
    receiver.lastIncidentChangeId = 14;
    receiver.failsCounter = 3;
    receiver.eventsPerMessage = 50;
    receiver.enabled = true;
    // Left without its closing brace, because a receiver that is unavailable gets one more member
    // at the end. The port is a number in the JSON, though the record keeps it inside the address
    // text.
    const std::string common = R"({"id": 4,"address": "hooks.example.test/in/alerts","port": 8443,)"
                               R"("statusAddress": "[fd00::1]","statusPort": 9000,"secret": "s\"ecret",)"
                               R"("alarmID": 11,"incidentID": 12,"actionHistoryAlarmID": 5000000000,)"
                               R"("actionHistoryIncidentID": 14,"failsCounter": 3,"batchSize": 50,"enabled": true)";
    EXPECT_EQ(compact([&](auto& s) { web::serializeWebhooksReceiver(s, receiver); }), common + "}");

    // The seconds are widened to 64 bits before they are multiplied into ticks. 1700000000 seconds
    // after 1970 is 2023-11-14T22:13:20Z. While the value is unset, the member is left out and not
    // written as null.
    receiver.unavailableSince = utils::TimePoint(utils::Ticks(std::int64_t{1700000000} * utils::kTicksPerSecond));
    receiver.enabled = false;
    std::string failing = common;
    // "enabled" holds the only "true" in the text, so replacing the first match changes the right
    // member.
    failing.replace(failing.find("true"), 4, "false");
    EXPECT_EQ(compact([&](auto& s) { web::serializeWebhooksReceiver(s, receiver); }),
              failing + R"(,"unavailableSince": "2023-11-14T22:13:20Z"})");

    // Without a colon the whole text is the address and the port is null. The next case has a
    // colon but no number after it, which is an error and not a null port.
    receiver.address = "no-port";
    EXPECT_NE(compact([&](auto& s) {
                  web::serializeWebhooksReceiver(s, receiver);
              }).find(R"("address": "no-port","port": null)"),
              std::string::npos);
    receiver.address = "host:http";
    EXPECT_THROW(compact([&](auto& s) { web::serializeWebhooksReceiver(s, receiver); }), std::invalid_argument);
}

TEST(SharedValueWritersTest, ServerInfoAndIntegers)
{
    // The cast gives 4294967295, the largest 32-bit value, which must not appear as -1. The line
    // breaks are CRLF and part of the expected text.
    EXPECT_EQ(web::makeServerInfoJson(static_cast<std::uint32_t>(-1)),
              "{\r\n\"serverInfo\": {\r\n\"FilterOutDatabaseEvents\": 4294967295,\r\n"
              "\"serverVersionInfo\": \"3.2.6164.0\"\r\n}\r\n}");
    EXPECT_EQ(compact([](auto& s) { web::writeIntValue(s, -17); }), "-17");
}

TEST(SharedValueWritersTest, FlatDocumentItemsFormatAsFormFieldsOrJsonMembers)
{
    // One item holds text and the other a bool, the two kinds of value tested. The text has quotes
    // and a line feed, so the two forms differ: the form field keeps them as they are, the JSON
    // member escapes them.
    const utils::FlatDocumentItem text{"k", std::string("v \"q\"\n")};
    const utils::FlatDocumentItem flag{"k", true};
    EXPECT_EQ(fmt::format("{}", text), "k=v \"q\"\n");
    EXPECT_EQ(fmt::format("{:f}", text), "k=v \"q\"\n");
    EXPECT_EQ(fmt::format("{:j}", text), R"("k":"v \"q\"\n")");
    EXPECT_EQ(fmt::format("{}", flag), "k=true");
    EXPECT_EQ(fmt::format("{:j}", utils::FlatDocumentItem{"k", false}), R"("k":false)");
    // The patterns are wrapped in fmt::runtime because they are invalid and not constants: they
    // have to fail while the test runs, not when it is compiled. The letter is case-sensitive and
    // may stand once.
    for (const char* pattern : {"{:x}", "{:jj}", "{:F}"})
        EXPECT_THROW(static_cast<void>(fmt::format(fmt::runtime(pattern), text)), fmt::format_error) << pattern;
}

}  // namespace
