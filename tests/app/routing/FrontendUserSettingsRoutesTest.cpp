// The web console's per-user settings and presets and its shared external search pages, as the console
// stores and reads them after a login.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/frontend/FrontendRouteFamilies.h"
#include "web/handlers/frontend/FrontendUserSettingRoutes.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace
{

using FrontendUserSettingsRoutesTest = frontendtest::FrontendRoutesFixture;

// The tests store and read per-user settings and presets and the search pages that all users
// share, mostly through the listener as alice, with bob showing what is private, what is shared
// and what needs a right. Settings are kept as raw text, presets as text that must be a JSON
// object with a name, and search pages as checked records. The test for switched-off features
// instead calls handlers of its own on the same database, because it needs another configuration
// than the running routes have.
utils::JsonValuePtr settingsJson(const httptest::RawReply& reply)
{
    return utils::JsonValue::parseTextDefault(reply.body());
}

// Gives "label@order" for each page, such as "Web@2", in the order of the reply, so comparing the
// vectors also checks the sorting.
std::vector<std::string> pageLabels(const utils::JsonValuePtr& pages)
{
    std::vector<std::string> labels;
    for (const utils::JsonValuePtr& page : pages->asArray().elements())
        labels.push_back(utils::JsonObject::get(page, "label")->asString() + "@" +
                         std::to_string(utils::JsonObject::get(page, "order")->asInt()));
    return labels;
}

TEST_F(FrontendUserSettingsRoutesTest, SettingsAreStoredUnreadPerUserAndGatedByFeature)
{
    // The text is deliberately no valid JSON: it must come back byte for byte, although the reply
    // is labelled as JSON.
    const std::string text = R"(not JSON at all {")";
    ASSERT_EQ(send("PUT", "/FRONTEND/USERS/SETTINGS/grid", text).status(), 200);
    const auto read = send("GET", "/FRONTEND/USERS/SETTINGS/grid");
    ASSERT_EQ(read.status(), 200) << read.bytes;
    EXPECT_EQ(read.header("Content-Type"), "application/json");
    EXPECT_EQ(read.body(), text);
    // Another user's settings are not shared.
    const auto bobs = send("GET", "/FRONTEND/USERS/SETTINGS/grid", "", webtest::bobUuid);
    ASSERT_EQ(bobs.status(), 200);
    // A section the user has not stored reads as an empty body with status 200, not as missing.
    EXPECT_EQ(bobs.body(), "");
    // Since empty text is how an absent section reads, it cannot be stored; a section name of 200
    // characters is refused as well.
    EXPECT_EQ(send("PUT", "/FRONTEND/USERS/SETTINGS/grid", "").status(), 400);
    EXPECT_EQ(send("PUT", "/FRONTEND/USERS/SETTINGS/" + std::string(200, 's'), "x").status(), 400);
}

TEST_F(FrontendUserSettingsRoutesTest, SwitchedOffFeaturesReadAsMissingButStillStore)
{
    // Event filters (feature 0x4) switched off.
    std::ofstream(temporary.path() / "features.ini") << "[Server]\nEnabledFeatures=251\n";
    // The enabled features are a bit mask: 251 is 255 - 4, so only bit 0x4 is off among the lowest
    // eight. The temporary stream above is closed at the end of its statement, so the file is
    // complete before it is read here. The object must outlive families, which gets a pointer to
    // it.
    utils::ConfigurationManager features{world.database.log, temporary.path() / "features.ini",
                                         utils::ConfigurationManager::Role::Server};
    web::FrontendRouteFamilies families(
        world.database.log, frontendData, world.registry, world.database.connections(), utils::defaultTimeSource(),
        web::FrontendConsoleServices{access, notice, [] { return std::string(); }, temporary.path(), nullptr,
                                     world.capability.get(), &features, nullptr});
    web::FrontendUserSettingRoutes& gated = families.userSetting();
    const jwt::Token token(webtest::userToken(webtest::aliceUuid));
    // The handlers are called without the router, so the SECTION argument that the path would
    // supply is set by hand.
    const auto section = [](const char* name) {
        web::HttpRequest request;
        request.arguments = {{"SECTION", name}};
        return request;
    };
    // The body view is built from a pointer and a size, so the string needs a name and must live
    // as long as the view is used.
    const std::string kept = "kept";
    const web::HttpRequestBodyView body{kept.data(), kept.size()};
    // Storing succeeds although the feature is off; only reading is blocked.
    EXPECT_EQ(gated.setSettings(section("eventFilters"), body, token).status, 200);
    EXPECT_EQ(gated.getSettings(section("eventFilters"), {}, token).status, 404);
    // The complex variant of the section hangs on the same feature bit.
    EXPECT_EQ(gated.getSettings(section("complex_eventFilters"), {}, token).status, 404);
    // Another feature, and the same name in another case, are not switched off.
    EXPECT_EQ(gated.getSettings(section("dashboardEventsPerExecutable"), {}, token).status, 200);
    EXPECT_EQ(gated.getSettings(section("EventFilters"), {}, token).status, 200);
    // With every feature on, what was stored reads back.
    EXPECT_EQ(send("GET", "/FRONTEND/USERS/SETTINGS/eventFilters").body(), kept);
}

TEST_F(FrontendUserSettingsRoutesTest, SearchPagesAreCheckedWholeBeforeAnyIsStored)
{
    world.profiles.language = 0;
    const auto engines = [](const std::string& list) { return R"({"engines": [)" + list + "]}"; };
    const std::string good = R"({"label": "Web", "link": "https://search.example/?q=<>", "order": 2})";
    // Web is sent before Old, and a negative order is valid; the listing further down shows that
    // sorting is by order.
    ASSERT_EQ(send("PUT", "/FRONTEND/USERS/SEARCHPAGES",
                   engines(good + R"(, {"label": "Old", "link": "http://old.example/<>", "order": -1})"))
                  .status(),
              200);
    // The right to change the server's settings is needed.
    EXPECT_EQ(send("PUT", "/FRONTEND/USERS/SEARCHPAGES", engines(good), webtest::bobUuid).status(), 403);

    // The message flag is set for rows that answer with the fixed text about invalid links. An
    // empty label gets that text too, while members that are missing, of the wrong type or out of
    // range give a 400 without this check.
    struct Case
    {
        const char* what;
        std::string body;
        bool message;
    };
    // The scheme is compared with its case, so HTTPS is refused. The order 200 does not fit a
    // signed byte, where it would turn into 200 - 256 = -56.
    for (const Case& c : std::vector<Case>{
             {"scheme in capitals", R"({"label": "A", "link": "HTTPS://a/<>", "order": 1})", true},
             {"another scheme", R"({"label": "A", "link": "ftp://a/<>", "order": 1})", true},
             {"no marker", R"({"label": "A", "link": "https://a/?q=", "order": 1})", true},
             {"no label", R"({"label": "", "link": "https://a/<>", "order": 1})", true},
             {"an order that would wrap", R"({"label": "A", "link": "https://a/<>", "order": 200})", false},
             {"a label that is no string", R"({"label": 5, "link": "https://a/<>", "order": 1})", false},
             {"no order", R"({"label": "A", "link": "https://a/<>"})", false},
         })
    {
        // Adds the row's description to a failure, since all rows fail on the same source line.
        SCOPED_TRACE(c.what);
        // A valid engine first: it must not be stored either.
        const auto reply = send("PUT", "/FRONTEND/USERS/SEARCHPAGES",
                                engines(R"({"label": "New", "link": "https://new/<>", "order": 3}, )" + c.body));
        ASSERT_EQ(reply.status(), 400) << reply.bytes;
        if (c.message)
        {
            EXPECT_EQ(utils::JsonObject::get(settingsJson(reply), "message")->asString(),
                      "One of the specified search engine links is invalid.");
        }
    }
    EXPECT_EQ(send("PUT", "/FRONTEND/USERS/SEARCHPAGES", R"({"other": []})").status(), 400);
    EXPECT_EQ(send("PUT", "/FRONTEND/USERS/SEARCHPAGES", "").status(), 400);
    // An empty list is accepted and removes nothing: Old and Web are still listed afterwards, so a
    // PUT adds pages and does not replace them.
    EXPECT_EQ(send("PUT", "/FRONTEND/USERS/SEARCHPAGES", engines("")).status(), 200);

    const auto list = send("GET", "/FRONTEND/USERS/SEARCHPAGES", "", webtest::bobUuid);
    ASSERT_EQ(list.status(), 200) << list.bytes;
    const utils::JsonValuePtr pages = settingsJson(list);
    // Bob sees the pages alice stored. New is absent, so the valid engine in front of each bad one
    // was not kept.
    EXPECT_EQ(pageLabels(pages), (std::vector<std::string>{"Old@-1", "Web@2"}));

    const std::int64_t oldId = utils::JsonObject::get(pages->asArray().elements()[0], "searchPageId")->asInt();
    const std::int64_t webId = utils::JsonObject::get(pages->asArray().elements()[1], "searchPageId")->asInt();
    EXPECT_EQ(send("POST", "/FRONTEND/USERS/SEARCHPAGES/DELETE", R"({"ids": [1]})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/USERS/SEARCHPAGES/DELETE", R"({"ids": ["x"]})").status(), 400);
    // Deleted in order up to the one that does not exist; the rest stays.
    EXPECT_EQ(send("POST", "/FRONTEND/USERS/SEARCHPAGES/DELETE",
                   "{\"ids\": [" + std::to_string(oldId) + ", 999999, " + std::to_string(webId) + "]}")
                  .status(),
              500);
    // The failing request is not undone: Old came before the unknown id and is gone, while Web
    // came after it and was not reached.
    EXPECT_EQ(pageLabels(settingsJson(send("GET", "/FRONTEND/USERS/SEARCHPAGES"))),
              (std::vector<std::string>{"Web@2"}));
    EXPECT_EQ(send("POST", "/FRONTEND/USERS/SEARCHPAGES/DELETE", R"({"ids": []})").status(), 200);
}

TEST_F(FrontendUserSettingsRoutesTest, PresetsAreTheTrimmedBodyNamedByItsMember)
{
    const std::string preset = R"({"name": "mine", "columns": ["a", "b"]})";
    // Blanks, line breaks and tabs around the object are cut off, while the spaces inside it stay,
    // as the comparison of data with preset shows below.
    ASSERT_EQ(send("PUT", "/FRONTEND/USERS/PRESETS/alarms", "  \r\n" + preset + " \t").status(), 200);
    ASSERT_EQ(send("PUT", "/FRONTEND/USERS/PRESETS/alarms", R"({"name": "other"})").status(), 200);

    const auto list = send("GET", "/FRONTEND/USERS/PRESETS/alarms");
    ASSERT_EQ(list.status(), 200) << list.bytes;
    const utils::JsonValuePtr presets = settingsJson(list);
    EXPECT_EQ(utils::JsonObject::get(presets, "totalCount")->asInt(), 2);
    const auto& rows = utils::JsonObject::get(presets, "presets")->asArray().elements();
    // Fatal, because the rows are indexed right after it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(utils::JsonObject::get(rows[0], "name")->asString(), "mine");
    EXPECT_EQ(utils::JsonObject::get(rows[0], "data")->asString(), preset);
    EXPECT_EQ(utils::JsonObject::get(settingsJson(send("GET", "/FRONTEND/USERS/PRESETS/alarms", "", webtest::bobUuid)),
                                     "totalCount")
                  ->asInt(),
              0);

    struct Case
    {
        const char* what;
        std::string body;
    };
    // The body must be an object whose name is a string, and a name of 300 characters is refused
    // with 400 like the malformed ones. The count of 1 at the end also shows that none of these
    // rows was stored.
    for (const Case& c : std::vector<Case>{
             {"no body", ""},
             {"only blanks", "   \r\n "},
             {"no name", R"({"columns": []})"},
             {"a name that is no string", R"({"name": 3})"},
             {"an array", R"(["name"])"},
             {"no JSON", "name=mine"},
             {"a name too long to store", R"({"name": ")" + std::string(300, 'n') + "\"}"},
         })
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(send("PUT", "/FRONTEND/USERS/PRESETS/alarms", c.body).status(), 400);
    }

    EXPECT_EQ(send("DELETE", "/FRONTEND/USERS/PRESETS/alarms", R"({"name": "mine"})").status(), 200);
    // The first request already removed the preset, so the same one now finds nothing and answers
    // 500.
    EXPECT_EQ(send("DELETE", "/FRONTEND/USERS/PRESETS/alarms", R"({"name": "mine"})").status(), 500);
    // What remains is the preset named "other", so the deletion went by name and not by section.
    EXPECT_EQ(
        utils::JsonObject::get(settingsJson(send("GET", "/FRONTEND/USERS/PRESETS/alarms")), "totalCount")->asInt(), 1);
}

}  // namespace
