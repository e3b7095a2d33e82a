// The console's incident routes that the cloud incident service answers, over the real listener and
// database, bound as the application binds them when the service is in use, with a fake service in Python
// over TLS on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <google/protobuf/text_format.h>

#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "app/routing/FrontendIncidentRoutes.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "support/FakeTimeSource.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/cloud/incidents/FakeIncidentService.h"
#include "tests/support/RealTime.h"
#include "web/handlers/CommentsHandler.h"
#include "web/handlers/DatabaseIncidentsHandler.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IncidentRights.h"
#include "web/handlers/IncidentsHandler.h"
#include "web/handlers/IncidentsHandlerFactory.h"
#include "web/handlers/KelvoIncidentsHandler.h"
#include "web/http/HttpReply.h"

namespace cloud_incident_routes_test
{

namespace wire = Taliso::Common::Microservices::IncidentManagement;

// 2026-12-19 12:30:00 UTC.
const utils::TimePoint kNow = *utils::parseSqlDateTime("2026-12-19 12:30:00");

// Whole seconds since the clock's epoch for a literal date and time, so that an expected value can
// be compared with the seconds field of a protobuf timestamp. The tick count is divided and any
// fraction dropped. The parsed result is dereferenced unchecked, so the text must be a valid SQL
// date and time.
std::int64_t secondsOf(const char* sqlTime)
{
    return utils::parseSqlDateTime(sqlTime)->time_since_epoch().count() / utils::kTicksPerSecond;
}

// Replaces the listener of the base fixture with one whose incident routes are bound to a handler
// that talks to the fake service. A test writes the fake's answers as files, sends a console
// request, and then checks the reply, the requests the fake recorded and the local tables. The
// clock is fixed at kNow, so days and relative times have exact expected values.
class CloudIncidentRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    CloudIncidentRoutes()
    {
        // The user UUID is stored as 16 bytes, so its dashes are removed before UNHEX. This row
        // gives alice the name that the author tests and the list test expect beside her UUID.
        world.database.query("INSERT INTO console_user_names (user_uuid, name) VALUES (UNHEX(REPLACE('" +
                             std::string(webtest::aliceUuid) + "', '-', '')), 'alice')");
        // One bundle of services is passed to the three handlers built below, so they share the
        // same log, configuration, rights and capability.
        web::IncidentsHandlerServices services{world.database.log, world.configuration, access, *world.capability,
                                               staffTags,          vqtest::realTime(),  {},     [] {}};
        // The client keeps ownership of the API object. The deleter does nothing, because a real
        // one would destroy the object a second time when the last shared pointer goes. Handlers
        // that hold this pointer may use it only while the client exists.
        const auto api =
            std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>(client.api.get(), [](const auto*) {});
        // This handler takes the API as a plain pointer, while the comments handler and the cloud
        // handler below take the shared one. Both refer to the same client object.
        incidents = web::createIncidentsHandler(
            services, web::DatabaseIncidentsHandler::Data(world.dataSource(), world.profiles), api.get());
        comments = std::make_shared<web::CommentsHandler>(
            services, web::CommentsHandler::Data(world.dataSource(), world.profiles), api);
        // The fake clock goes in here. The seven day filter and the thirty day timeline are worked
        // out from it, and with the real clock their expected dates would be wrong on any other
        // day.
        cloud = std::make_shared<web::KelvoIncidentsHandler>(
            services, web::KelvoIncidentsHandler::Data(world.dataSource(), world.profiles), api, nullptr, time);
        // The listener the base fixture set up is stopped before its pointer is replaced, so the
        // two do not serve at the same time and requests can only be answered by the bindings made
        // here.
        server->stop();
        web::ListenerConfiguration configuration;
        // The thread count is given as a callback rather than a number. Two threads are enough, as
        // the tests send one request after another.
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.database.log, configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        // The cloud handler is the last argument, next to the ordinary incidents and comments
        // handlers. The routes are added before the listener starts, so no request can arrive
        // while they are still being bound.
        application::addFrontendIncidentRoutes(*server, *gate, incidents, comments,
                                               application::FrontendRouteBindings{audit, nullptr}, cloud);
        // EXPECT is used because the fatal ASSERT macros return from the enclosing function, which
        // a constructor does not allow. If the start fails, the test is marked failed but its body
        // still runs.
        EXPECT_TRUE(server->start());
    }

    // Never returns a null pointer. A body that is no JSON records a failure with the raw reply
    // and yields a JSON null instead, so the caller can still dereference the result. A reference
    // taken into the document is valid only as long as the returned pointer is held, which matters
    // when it outlives one statement.
    static utils::JsonValuePtr parse(const httptest::RawReply& reply)
    {
        utils::JsonValuePtr value = utils::JsonValue::parseTextDefault(reply.body());
        if (!value)
            ADD_FAILURE() << "no JSON in " << reply.bytes;
        return value ? value : utils::JsonValue::parseTextDefault("null");
    }

    // A reply's JSON text without the blank the serializer writes after each name.
    static std::string compact(const httptest::RawReply& reply)
    {
        std::string text = reply.body();
        // Each hit loses the blank two characters further on and the search resumes from the same
        // place. In {"count": 3} the hit is at index 7 and index 9 is erased, which gives
        // {"count":3}. A string value that holds an escaped quote, a colon and a blank would be
        // shortened too, so expected texts should not contain one.
        for (std::size_t at = text.find("\": "); at != std::string::npos; at = text.find("\": ", at))
            text.erase(at + 2, 1);
        return text;
    }

    // The one GetDashboard request the fake received.
    wire::GetDashboardRequest dashboardRequest() const
    {
        // Meant for exactly one recorded call. That is why the tests reset the fake before they
        // send a second dashboard request and look at it.
        return fake.onlyRequest<wire::GetDashboardRequest>("GetDashboard");
    }

    vqtest::FakeTimeSource time{kNow};
    incidenttest::FakeIncidentService fake;
    // Members are initialised in the order of their declaration, so the fake has to stand before
    // the client that is built from it. Both are ready when the constructor body hands the API to
    // the handlers.
    incidenttest::Client client{fake, incidenttest::EnabledSection};
    web::HandlerCapabilityQol staffTags{world.database.log, "Korvan Wardline"};
    std::shared_ptr<web::IncidentsHandler> incidents;
    std::shared_ptr<web::CommentsHandler> comments;
    std::shared_ptr<web::KelvoIncidentsHandler> cloud;
};

TEST_F(CloudIncidentRoutes, CountsBySeverityOrStatusComeFromTheServiceFromTheFiltersStart)
{
    // The service names severities by its own enum and the console by number: HIGH comes back as 2
    // and LOW as 0. The entries keep the order in which the service lists them.
    fake.write("dashboard.txt", "reports { incidents_by_severity_report { items { severity: INCIDENT_SEVERITY_HIGH "
                                "count: 3 } items { severity: INCIDENT_SEVERITY_LOW count: 5 } } }");
    // The console wraps the request in "body"; of the relative times the later one wins, texts that are none
    // are ignored.
    const auto bySeverity = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY",
                                 R"({"body": {"grouping": {"groupField": "severity"}, "localFilters": {"filterTree":
                                 {"AND": [{"timestamp": {"LE": "3d 0"}}, {"timestamp": {"LE": "yesterday"}},
                                 {"timestamp": {"LE": "7d 0"}}, {"severity": {"EQ": 2}}]}}}})");
    ASSERT_EQ(bySeverity.status(), 200) << bySeverity.body();
    // The total count is the number of entries, 2, and not the 8 incidents they add up to. The
    // totalTime value is copied from the reply itself, so the comparison fixes its place among the
    // keys but accepts any number.
    EXPECT_EQ(compact(bySeverity), R"({"totalCount":2,"isTotalCountReal":true,"totalTime":)" +
                                       std::to_string(parse(bySeverity)->asObject().find("totalTime")->asInt()) +
                                       R"(,"entities":[{"severity":2,"count":3},{"severity":0,"count":5}]})");
    // The filter tree holds "3d 0", then "yesterday", then "7d 0". The middle text is skipped and
    // the last relative time counts. Today is the first of the seven days, so they reach from 19
    // December back to 13 December, and the start is that day's midnight rather than 12:30.
    const auto request = dashboardRequest();
    ASSERT_EQ(request.report_types_size(), 1);
    EXPECT_EQ(request.report_types(0), wire::INCIDENTS_BY_SEVERITY);
    EXPECT_TRUE(request.filter().show_in_vqc());
    // Seven days back to the start of the first of them.
    EXPECT_EQ(request.filter().time_from().seconds(), secondsOf("2026-12-13 00:00:00"));

    // Clears the recorded calls, so that the next look at the one dashboard request cannot meet
    // the severity request sent above.
    fake.reset();
    fake.write("dashboard.txt", "reports { incidents_by_status_report { items { status: INCIDENT_STATUS_NEW "
                                "count: 4 } items { status: INCIDENT_STATUS_CLOSED closeReason: "
                                "INCIDENT_CLOSED_FALSE_POS count: 1 } } }");
    // The same route also answers GET, and here the grouping stands at the top level without the
    // "body" wrapper. Both forms have to be understood.
    const auto byStatus =
        send("GET", "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY", R"({"grouping": {"groupField": "status"}})");
    ASSERT_EQ(byStatus.status(), 200) << byStatus.body();
    // The elements are copied into a variable of their own, because the parsed document is a
    // temporary that ends with this statement.
    const auto entities = parse(byStatus)->asObject().find("entities")->asArray().elements();
    ASSERT_EQ(entities.size(), 2u);
    EXPECT_EQ(entities[0]->asObject().find("status")->asInt(), 0);
    EXPECT_EQ(entities[0]->asObject().find("count")->asInt(), 4);
    // NEW is 0 and CLOSED is 4 in the console's numbering. The close reason in the service's item
    // does not split the closed incidents or add another entry, so two items stay two entries.
    EXPECT_EQ(entities[1]->asObject().find("status")->asInt(), 4);
    EXPECT_EQ(parse(byStatus)->asObject().find("totalCount")->asInt(), 2);
    const auto statusRequest = dashboardRequest();
    ASSERT_EQ(statusRequest.report_types_size(), 1);
    EXPECT_EQ(statusRequest.report_types(0), wire::INCIDENTS_BY_STATUS);
    EXPECT_FALSE(statusRequest.filter().has_time_from()) << "no relative time, no start";

    // Any other grouping is refused before the service is asked.
    fake.reset();
    // Three ways to lack a usable grouping: a field that is neither severity nor status, a
    // grouping without a field, and no grouping at all. Each one answers 500, and the empty call
    // list below shows that the service was never contacted.
    for (const char* body : {R"({"grouping": {"groupField": "assignee"}})", R"({"grouping": {}})", "{}"})
        EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY", body).status(), 500) << body;
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(CloudIncidentRoutes, AuthorsThatAreNoUserAreFoldedIntoOneLastEntry)
{
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    // Four items cover the cases: a rule without an id, a user, a rule with the nil UUID, and
    // machine learning. The two rule items stand apart and the first of them leads the list, so
    // the test can tell merging and moving to the end from merely keeping the order.
    fake.write("dashboard.txt", std::string("reports { incidents_by_author_report { ") +
                                    "items { author { type: AUTHOR_TYPE_RULE_BASED } count: 2 } "
                                    "items { author { type: AUTHOR_TYPE_USER id: \"" +
                                    webtest::aliceUuid +
                                    "\" } count: 3 } "
                                    "items { author { type: AUTHOR_TYPE_RULE_BASED id: \"" +
                                    nil +
                                    "\" } count: 4 } "
                                    "items { author { type: AUTHOR_TYPE_MACHINE_LEARNING } count: 1 } } }");
    const auto reply = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", "{}");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    // The rule items with counts 2 and 4 become one entry of 6 under the nil UUID, placed last
    // although one of them came first. Machine learning is not folded in: it keeps its count of 1
    // under the service user's identifier, which serves as both name and UUID.
    EXPECT_EQ(compact(reply), std::string(R"([{"name":"alice","count":3,"uuid":")") + webtest::aliceUuid +
                                  R"("},{"name":")" + incidenttest::ServiceUser + R"(","count":1,"uuid":")" +
                                  incidenttest::ServiceUser + R"("},{"name":"Korvan","count":6,"uuid":")" + nil +
                                  R"("}])");
    const auto request = dashboardRequest();
    ASSERT_EQ(request.report_types_size(), 1);
    EXPECT_EQ(request.report_types(0), wire::INCIDENTS_BY_AUTHOR);

    // Without such authors there is no such entry.
    fake.reset();
    fake.write("dashboard.txt", std::string("reports { incidents_by_author_report { items { author { type: "
                                            "AUTHOR_TYPE_USER id: \"") +
                                    webtest::aliceUuid + "\" } count: 3 } } }");
    const auto usersOnly = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", "{}");
    ASSERT_EQ(usersOnly.status(), 200);
    // With a single user item the array has one element. An entry with a count of 0 for the
    // authors that are no user would break this comparison.
    EXPECT_EQ(compact(usersOnly),
              std::string(R"([{"name":"alice","count":3,"uuid":")") + webtest::aliceUuid + R"("}])");
}

TEST_F(CloudIncidentRoutes, TheTimelineHasThirtyUtcDaysEndingToday)
{
    // Returns the opening part of one report item, up to and including "count: ". The caller
    // appends the number and the closing brace.
    const auto day = [](const char* date) {
        return "{ date { seconds: " + std::to_string(secondsOf(date)) + " } count: ";
    };
    // Six items for a window of thirty days: one day too early, the first day, 1 December twice,
    // today, and one day too late. They test both borders and the handling of a repeated day.
    fake.write("dashboard.txt", "reports { incidents_by_date_report { items " + day("2026-11-19 00:00:00") +
                                    "9 } items " + day("2026-11-20 00:00:00") + "1 } items " +
                                    day("2026-12-01 00:00:00") + "2 } items " + day("2026-12-01 00:00:00") +
                                    "5 } items " + day("2026-12-19 00:00:00") + "4 } items " +
                                    day("2026-12-20 00:00:00") + "8 } } }");
    // The body is deliberately no JSON. The route still answers 200, since the timeline takes no
    // parameters from the request.
    const auto reply = send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", "not read");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const auto days = parse(reply)->asArray().elements();
    ASSERT_EQ(days.size(), 30u);
    std::vector<std::int64_t> counts;
    for (const auto& entry : days)
        counts.push_back(entry->asObject().find("count")->asInt());
    // Days without an item must be present with a count of 0, so the expected list starts as
    // thirty zeros. Index 0 is 20 November, 30 November is index 10, 1 December is 11 and 19
    // December is 29.
    std::vector<std::int64_t> expected(30, 0);
    expected[0] = 1;   // the first day, 29 days before today; the day before it is not shown
    expected[11] = 5;  // a later item for a day replaces an earlier one
    expected[29] = 4;  // today; tomorrow is not shown
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(days.front()->asObject().find("day")->asString(), "2026-11-20 00:00:00");
    EXPECT_EQ(days.back()->asObject().find("day")->asString(), "2026-12-19 00:00:00");

    // The start sent to the service is midnight of the first day shown. The reply can still hold
    // items outside the window, as the fake does not filter, so the handler has to drop those
    // itself.
    const auto request = dashboardRequest();
    ASSERT_EQ(request.report_types_size(), 1);
    EXPECT_EQ(request.report_types(0), wire::INCIDENTS_BY_DATE);
    EXPECT_TRUE(request.filter().show_in_vqc());
    EXPECT_EQ(request.filter().time_from().seconds(), secondsOf("2026-11-20 00:00:00"));
}

TEST_F(CloudIncidentRoutes, TheListsPageOrderAndFiltersReachTheServiceAsItsRequest)
{
    // Each case gives a console request body and the list request it must turn into. The bodies
    // mix conditions that can be translated with some that cannot. The latter, such as a LIKE on
    // the description, a bare number among the conditions or an author that is no UUID, are
    // dropped and leave the list working. Nested AND groups come out as one flat list of filters,
    // in the order they were written.
    const struct
    {
        // Names the case in failure messages. The cases share one test body, so without it a
        // failed comparison would not show which request it belongs to.
        const char* what;
        std::string body;
        // 100 stands when the request gives neither a page size nor a top count. A page size that
        // is a string does not count as a number: with "50" and a top of 20 the result is 20.
        std::int32_t pageSize;
        // Passed on only as text. The number 7 used as a token in one case reaches the service as
        // an empty token.
        std::string pageToken;
        // The order defaults to the name, descending. A sort entry with an unknown column, or with
        // no column, leaves an earlier choice alone: after severity come "description" and an
        // entry without a column, and severity still decides.
        wire::IncidentFields by;
        // Only the JSON value true asks for ascending order. The text "yes" in one case leaves it
        // descending.
        bool asc;
        // Protobuf's text form leaves out fields that hold their default, so a name filter shows
        // no field and an equality filter shows no operator. Values are translated to the
        // service's numbers: severity 0 becomes 1 and 2 becomes 4. An OR group becomes one OP_IN
        // filter, and status reason "not 2" becomes the list of the other reasons. A relative "LE
        // 7d" asks for an age of at most seven days, so it turns into a creation time at or after
        // 13 December.
        std::vector<std::string> filters;  // after the default one, each as its text form
    } cases[] = {
        {"nothing asked", "{}", 100, "", wire::INCIDENT_FIELD_NAME, false, {}},
        {"a page size that is no number leaves the top count",
         R"({"pageSize": "50", "top": 20, "pageToken": "p2"})",
         20,
         "p2",
         wire::INCIDENT_FIELD_NAME,
         false,
         {}},
        {"the last known column decides the order",
         R"({"body": {"pageSize": 5, "pageToken": 7, "sortOrders": [{"column": "severity", "ascend": true},
            {"column": "description"}, {"ascend": true}]}})",
         5,
         "",
         wire::INCIDENT_FIELD_SEVERITY,
         true,
         {}},
        {"a severity without AND",
         R"({"sortOrders": [{"column": "lastUpdate", "ascend": "yes"}],
            "localFilters": {"filterTree": {"severity": {"EQ": 2}}}})",
         100,
         "",
         wire::INCIDENT_FIELD_LATEST_CREATED_OR_UPDATED,
         false,
         {"field: INCIDENT_FIELD_SEVERITY value { int_value: 4 }"}},
        {"nested AND, counts, names and status",
         R"({"localFilters": {"filterTree": {"AND": [
            {"AND": [{"computers": {"GE": 3}}]}, {"detections": {"LE": 9}}, {"name": {"LIKE": "apt"}},
            {"description": {"LIKE": "x"}}, {"status": {"NE": 4}}, {"status": {"EQ": 7}}, 5]}}})",
         100,
         "",
         wire::INCIDENT_FIELD_NAME,
         false,
         {"field: INCIDENT_FIELD_DEVICES_COUNT value { int_value: 3 } operator: OP_GEQ",
          "field: INCIDENT_FIELD_INDICATORS_COUNT value { int_value: 9 } operator: OP_LEQ",
          "value { string_value: \"apt\" } operator: OP_HAS_SUBSTRING",
          "field: INCIDENT_FIELD_STATUS value { int_value: 5 }"}},
        {"alternatives of severity and tags",
         R"({"localFilters": {"filterTree": {"AND": [
            {"OR": [{"severity": {"EQ": 0}}, {"severity": {"GE": 1}}, {"severity": {"EQ": 2}}]},
            {"OR": [{"tagName": {"EQ": "a"}}, {"tagName": {"LIKE": "b"}}, {"other": 1}]},
            {"tagName": {"LIKE": "apt"}}]}}})",
         100,
         "",
         wire::INCIDENT_FIELD_NAME,
         false,
         {"field: INCIDENT_FIELD_SEVERITY value { int_value: 1 } value { int_value: 4 } operator: OP_IN",
          "field: INCIDENT_FIELD_TAGS value { string_value: \"a\" } value { string_value: \"b\" } operator: OP_IN",
          "field: INCIDENT_FIELD_TAGS value { string_value: \"apt\" } operator: OP_IN"}},
        {"status reasons and people",
         std::string(R"({"localFilters": {"filterTree": {"AND": [
            {"statusReason": {"NE": 2}}, {"statusReason": {"EQ": 4}}, {"assigneeUuid": {"EQ": "someone"}},
            {"authorUuid": {"NE": ")") +
             webtest::aliceUuid + R"("}}, {"authorUuid": {"LIKE": "a"}},
            {"authorUuid": {"EQ": "not a uuid"}}]}}})",
         100,
         "",
         wire::INCIDENT_FIELD_NAME,
         false,
         {"field: INCIDENT_FIELD_EXTENDED_STATUS value { int_value: 5 } value { int_value: 3 } value { int_value: 7 } "
          "operator: OP_IN",
          "field: INCIDENT_FIELD_EXTENDED_STATUS value { int_value: 7 }",
          "field: INCIDENT_FIELD_ASSIGNEE value { string_value: \"someone\" }",
          std::string("field: INCIDENT_FIELD_AUTHOR value { string_value: \"") + webtest::aliceUuid +
              "\" } operator: OP_NEQ"}},
        {"times: a relative one swaps its operator, a date and time keeps it",
         R"({"localFilters": {"filterTree": {"AND": [{"createTime": {"LE": "7d 0"}},
            {"lastUpdate": {"GE": "2026-12-01 10:00:00"}}, {"createTime": {"LE": "2026-12-01T10:00:00"}}]}}})",
         100,
         "",
         wire::INCIDENT_FIELD_NAME,
         false,
         {"field: INCIDENT_FIELD_TIME_CREATED value { time_value { seconds: " +
              std::to_string(secondsOf("2026-12-13 00:00:00")) + " } } operator: OP_GEQ",
          "field: INCIDENT_FIELD_LAST_UPDATED value { time_value { seconds: " +
              std::to_string(secondsOf("2026-12-01 10:00:00")) + " } } operator: OP_GEQ",
          "field: INCIDENT_FIELD_TIME_CREATED value { time_value { seconds: " +
              std::to_string(secondsOf("2026-12-01 10:00:00")) + " } } operator: OP_LEQ"}},
    };
    for (const auto& c : cases)
    {
        // The fake is reset for each case, since the loop reads the single ListIncidents request
        // and earlier cases would leave theirs behind.
        fake.reset();
        const auto reply = send("POST", "/FRONTEND/INCIDENTS/1", c.body);
        ASSERT_EQ(reply.status(), 200) << c.what << ": " << reply.body();
        const auto request = fake.onlyRequest<wire::ListIncidentsRequest>("ListIncidents");
        EXPECT_EQ(request.page_size(), c.pageSize) << c.what;
        EXPECT_EQ(request.page_token(), c.pageToken) << c.what;
        // An order is sent even when the console asks for none. The presence check is needed
        // because reading an absent message would give default values and could hide the omission.
        EXPECT_TRUE(request.has_order()) << c.what;
        EXPECT_EQ(request.order().by(), c.by) << c.what;
        EXPECT_EQ(request.order().asc(), c.asc) << c.what;
        // Checked with ASSERT because the next lines index filter 0. The handler puts this filter
        // first in every case here, before any filter taken from the request.
        ASSERT_GE(request.filters_size(), 1) << c.what;
        EXPECT_EQ(request.filters(0).field(), wire::INCIDENT_FIELD_SHOW_IN_VQC) << c.what;
        EXPECT_TRUE(request.filters(0).value(0).bool_value()) << c.what;
        std::vector<std::string> filters;
        // Starts at 1 to skip the default filter, so the rest lines up with the list in the case.
        for (int i = 1; i < request.filters_size(); ++i)
        {
            std::string text;
            google::protobuf::TextFormat::Printer printer;
            printer.SetSingleLineMode(true);
            printer.PrintToString(request.filters(i), &text);
            // Single line mode ends the text with a blank, which is cut off so that the expected
            // strings can be written without it. For a text of blanks only, or an empty one, the
            // search returns npos, adding 1 wraps to 0, and the result is an empty string.
            filters.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
        }
        EXPECT_EQ(filters, c.filters) << c.what;
    }

    // A time that is neither relative nor a date and time fails the list before the service is asked.
    fake.reset();
    // This differs from the dashboard count, where a time text that cannot be read is skipped. The
    // list answers 500 instead of returning incidents without the time limit that was asked for.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/1",
                   R"({"localFilters": {"filterTree": {"createTime": {"GE": "last tuesday"}}}})")
                  .status(),
              500);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(CloudIncidentRoutes, TheListShowsTheServicesIncidentsWithNamesAndTheCurrentOne)
{
    const std::string first = "d0000000-0000-4000-8000-0000000000d1";
    const std::string second = "d0000000-0000-4000-8000-0000000000d2";
    // Clears the incidents that the base fixture may have stored. The rows that refer to an
    // incident are deleted before the incidents themselves. What is linked or current afterwards
    // comes from this test alone.
    world.database.query("DELETE FROM incident_kelvo_uuids; DELETE FROM current_incidents; DELETE FROM incidents");
    // The first incident has nearly everything filled in. The second has no assignee, triage time,
    // update time, status or severity, so it shows what the console gets for absent values.
    fake.write("list.txt",
               "incidents { id: \"" + first + "\" tenant_id: \"" + incidenttest::Tenant +
                   "\" name: \"Case 1\" severity: INCIDENT_SEVERITY_HIGH status: INCIDENT_STATUS_CLOSED "
                   "close_reason: INCIDENT_CLOSED_FALSE_POS assignee: \"" +
                   webtest::aliceUuid + "\" created_by { type: AUTHOR_TYPE_USER id: \"" + webtest::aliceUuid +
                   "\" } time_created { seconds: " + std::to_string(secondsOf("2026-12-01 10:00:00")) +
                   " } time_triaged { seconds: " + std::to_string(secondsOf("2026-12-01 10:05:00")) +
                   " } time_last_updated { seconds: " + std::to_string(secondsOf("2026-12-02 08:00:00")) +
                   " } indicator_count: 3 device_count: 2 tags: \"apt\" objects_version: VERSION_LEGACY2 } "
                   "incidents { id: \"" +
                   second + "\" tenant_id: \"" + incidenttest::Tenant +
                   "\" name: \"Case 2\" created_by { type: AUTHOR_TYPE_RULE_BASED } time_created { seconds: " +
                   std::to_string(secondsOf("2026-12-03 10:00:00")) +
                   " } objects_version: VERSION_REFERENCES } total_count: 12 next_page_token: \"p2\"");
    // The second one is alice's current incident, created from this console.
    world.database.query("INSERT INTO incidents (id, created, last_update, name) VALUES (7, '2026-12-03 10:00:00', "
                         "'2026-12-03 10:00:00', 'Case 2');"
                         "INSERT INTO incident_kelvo_uuids (incident_id, incident_uuid) VALUES (7, UNHEX("
                         "'D00000000000400080000000000000D2'));"
                         "INSERT INTO current_incidents (user_uuid, incident_id) VALUES (UNHEX(REPLACE('" +
                         std::string(webtest::aliceUuid) + "', '-', '')), 7)");

    // The page token and the total are the service's own. The total of 12 is therefore larger than
    // the two incidents on this page.
    const auto reply = send("GET", "/FRONTEND/INCIDENTS/1", "");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    const utils::JsonValuePtr page = parse(reply);
    EXPECT_EQ(page->asObject().find("nextPageToken")->asString(), "p2");
    EXPECT_EQ(page->asObject().find("totalCount")->asInt(), 12);
    const auto entities = page->asObject().find("entities")->asArray().elements();
    ASSERT_EQ(entities.size(), 2u);
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    // Keys in the console's order; a legacy incident without a local graph cannot show its objects here.
    const std::string body = compact(reply);
    // The first entity is cut out as text, because key order is part of what is checked and a
    // parsed object would not show it. The cut runs from the first {"id" to just before the comma
    // that leads to the next one, and the added 1 keeps the closing brace.
    const std::string firstText = body.substr(body.find("{\"id\""));
    // The identifier joins tenant and incident with two dashes. The triage time is a duration:
    // 10:05 less 10:00 is 300 seconds. Status 4 with reason 2 stands for closed as a false
    // positive. The objects version 2147483646 is the marker for an incident whose objects cannot
    // be shown here.
    EXPECT_EQ(firstText.substr(0, firstText.find("},{\"id\"") + 1),
              "{\"id\":\"" + std::string(incidenttest::Tenant) + "--" + first + "\",\"uuid\":\"" + first +
                  "\",\"tenantUuid\":\"" + incidenttest::Tenant + "\",\"authorName\":\"alice\",\"authorUuid\":\"" +
                  webtest::aliceUuid + "\",\"name\":\"Case 1\",\"assigneeName\":\"alice\",\"assigneeUuid\":\"" +
                  webtest::aliceUuid +
                  "\",\"severity\":2,\"status\":4,\"statusReason\":2,\"objectsVersion\":2147483646,"
                  "\"computers\":2,\"detections\":3,\"createTime\":\"2026-12-01T10:00:00Z\",\"triageTime\":300,"
                  "\"lastUpdate\":\"2026-12-02T08:00:00Z\",\"tagsArray\":[{\"name\":\"apt\"}]}");
    // This reference points into the page document, which the variable above keeps alive to the
    // end of the test.
    const utils::JsonObject& other = entities[1]->asObject();
    EXPECT_EQ(other.find("authorName")->asString(), "Korvan") << "a rule made it";
    EXPECT_EQ(other.find("authorUuid")->asString(), nil);
    EXPECT_EQ(other.find("assigneeName")->asString(), "");
    EXPECT_EQ(other.find("assigneeUuid")->asString(), nil);
    // A missing reason or triage time is present as a JSON null. That is different from the
    // missing assignee, which appears as an empty name and the nil UUID.
    EXPECT_TRUE(other.find("statusReason")->isNull());
    EXPECT_TRUE(other.find("triageTime")->isNull());
    EXPECT_EQ(other.find("lastUpdate")->asString(), "2026-12-03T10:00:00Z") << "never updated: its creation";
    EXPECT_EQ(other.find("objectsVersion")->asInt(), 1);
    ASSERT_TRUE(other.find("current"));
    // For an incident that is not the current one the key is left out altogether, not set to false
    // or null.
    EXPECT_TRUE(entities[0]->asObject().find("current") == nullptr);

    // Asked-for columns come from each incident's details; one that cannot be read fails the list.
    fake.write("details.txt", "incident_overview { id: \"" + first + "\" tenant_id: \"" + incidenttest::Tenant +
                                  "\" created_by { type: AUTHOR_TYPE_MACHINE_LEARNING } time_created { seconds: 100 } "
                                  "time_closed { seconds: 160 } } "
                                  "incident_objects { device_id: \"" +
                                  std::string(gridcaptest::kSalesPcUuid) + "\" } zoz_incident_type: \"ransomware\"");
    // Each name in requiredFields makes the handler read incident details. The fake has one
    // details file, so both incidents get the same answer. The list file written earlier still
    // serves the list call.
    const auto withColumns =
        send("POST", "/FRONTEND/INCIDENTS/1", R"({"requiredFields": ["type", "devices", "closureTime", "other"]})");
    ASSERT_EQ(withColumns.status(), 200) << withColumns.body();
    const auto detailed = parse(withColumns)->asObject().find("entities")->asArray().elements();
    ASSERT_EQ(detailed.size(), 2u);
    EXPECT_EQ(detailed[0]->asObject().find("type")->asString(), "ransomware");
    ASSERT_EQ(detailed[0]->asObject().find("devices")->asArray().elements().size(), 1u);
    // The closing time is again a duration since creation: 160 less 100 gives 60 seconds. An
    // unknown column name is ignored and adds no key.
    EXPECT_EQ(detailed[0]->asObject().find("closureTime")->asInt(), 60);
    EXPECT_TRUE(detailed[0]->asObject().find("other") == nullptr);
    // Details without an incident in them cannot be read: the whole list fails rather than showing a part.
    std::filesystem::remove(fake.dir() / "details.txt");
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/1", R"({"requiredFields": ["type"]})").status(), 500);
}

// The methods and requests the fake received, in order.
std::vector<std::pair<std::string, std::string>> callsOf(const incidenttest::FakeIncidentService& fake)
{
    // Reduces each recorded call to its method and the text of its request, which is enough to
    // check both the order of calls and the values they carry.
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& call : fake.calls())
        result.emplace_back(call.at("method"), call.at("request"));
    return result;
}

TEST_F(CloudIncidentRoutes, StatusChangesGoToTheSelectedIncidentsAtOnce)
{
    const std::string first = "d0000000-0000-4000-8000-0000000000d1";
    const std::string second = "d0000000-0000-4000-8000-0000000000d2";
    // The two identifiers use the two accepted forms: the first has the tenant in front of two
    // dashes, the second is the bare UUID. Both must end up in the same request.
    const std::string named = R"({"selection": [{"uniqueIds": [")" + std::string(incidenttest::Tenant) + "--" + first +
                              R"(", ")" + second + R"("]}], "comment": "done"})";
    const auto closed = send("POST", "/FRONTEND/INCIDENTS/STATUS/4/REASON/2", named);
    ASSERT_EQ(closed.status(), 200) << closed.body();
    auto calls = callsOf(fake);
    // One call covers both incidents, in contrast to assigning, which sends one request per
    // incident. The searches below check that both UUIDs, the tenant and the comment are in it.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "ChangeIncidentStatus");
    EXPECT_NE(calls[0].second.find(first), std::string::npos) << calls[0].second;
    EXPECT_NE(calls[0].second.find(second), std::string::npos) << calls[0].second;
    EXPECT_NE(calls[0].second.find(incidenttest::Tenant), std::string::npos) << calls[0].second;
    EXPECT_NE(calls[0].second.find("done"), std::string::npos) << calls[0].second;

    // With "selectAll" the named incidents are the ones left out of the listed page.
    fake.reset();
    // The closing part shared by both incidents in the list file. It gives them an author and ends
    // the braces opened in the text before it.
    const std::string made = " created_by { type: AUTHOR_TYPE_RULE_BASED } }";
    fake.write("list.txt", "incidents { id: \"" + first + "\" tenant_id: \"" + incidenttest::Tenant + "\"" + made +
                               " incidents { id: \"" + second + "\" tenant_id: \"" + incidenttest::Tenant + "\"" +
                               made);
    ASSERT_EQ(send("POST", "/FRONTEND/INCIDENTS/STATUS/1",
                   R"({"body": {"selection": [{"uniqueIds": [")" + first + R"("], "selectAll": true}]}})")
                  .status(),
              200);
    // The list call has to come first, since it supplies the incidents to choose from. The first
    // one is named in the selection and thereby excluded, so the change carries the second one
    // alone.
    calls = callsOf(fake);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, "ListIncidents");
    EXPECT_EQ(calls[1].first, "ChangeIncidentStatus");
    EXPECT_EQ(calls[1].second.find(first), std::string::npos) << calls[1].second;
    EXPECT_NE(calls[1].second.find(second), std::string::npos) << calls[1].second;

    // Refusals: nothing is changed.
    fake.reset();
    // These cover a status outside the known range, a reason that is not accepted for closing, an
    // empty selection, an identifier that cannot be read and a missing body. The last row differs
    // in its status: closing without a reason answers 500 here.
    const struct
    {
        const char* path;
        std::string body;
        int status;
    } refused[] = {
        {"/FRONTEND/INCIDENTS/STATUS/9", named, 400},
        {"/FRONTEND/INCIDENTS/STATUS/4/REASON/1", named, 400},
        {"/FRONTEND/INCIDENTS/STATUS/1", R"({"selection": [{"uniqueIds": []}]})", 400},
        {"/FRONTEND/INCIDENTS/STATUS/1", R"({"selection": [{"uniqueIds": ["not-an-incident"]}]})", 400},
        {"/FRONTEND/INCIDENTS/STATUS/1", "", 400},
        // Closing needs a reason.
        {"/FRONTEND/INCIDENTS/STATUS/4", named, 500},
    };
    for (const auto& r : refused)
        EXPECT_EQ(send("POST", r.path, r.body).status(), r.status) << r.path << " " << r.body;
    EXPECT_TRUE(fake.calls().empty());

    // An incident the service will not change fails the request.
    fake.write("inactive.txt", second + "\n");
    // The fake refuses to change the incidents named in inactive.txt. Just one of the two selected
    // is listed there, and that is enough for the whole request to answer 500.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/STATUS/1", named).status(), 500);
}

TEST_F(CloudIncidentRoutes, AssigningTriesEveryIncidentAndStopsAtAClosedOne)
{
    const std::string first = "d0000000-0000-4000-8000-0000000000d1";
    const std::string second = "d0000000-0000-4000-8000-0000000000d2";
    const std::string path = std::string("/FRONTEND/INCIDENTS/ASSIGNEE/") + webtest::aliceUuid;
    const std::string named = R"({"selection": [{"uniqueIds": [")" + first + R"(", ")" + second + R"("]}]})";
    ASSERT_EQ(send("POST", path, named).status(), 200);
    auto calls = callsOf(fake);
    // Assigning sends one PatchIncident per incident, in the order of the selection. The loop
    // checks that each request names its own incident and alice as the assignee.
    ASSERT_EQ(calls.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(calls[i].first, "PatchIncident");
        EXPECT_NE(calls[i].second.find(i == 0 ? first : second), std::string::npos) << calls[i].second;
        EXPECT_NE(calls[i].second.find(webtest::aliceUuid), std::string::npos) << calls[i].second;
    }

    // One the service refuses does not hold back the next.
    fake.reset();
    fake.write("inactive.txt", first + "\n");
    // The answer is 500 because the first incident failed, yet two calls were made. A caller
    // therefore cannot conclude from a 500 that nothing was assigned.
    EXPECT_EQ(send("POST", path, named).status(), 500);
    EXPECT_EQ(callsOf(fake).size(), 2u);

    // A closed one ends the request with the console's explanation; the next is not tried.
    fake.reset();
    fake.write("closed.txt", first + "\n");
    const auto closed = send("POST", path, named);
    // A closed incident is told apart from an ordinary refusal: the status is 400 with a message
    // for the user, and the loop ends. Here the closed one comes first, so a single call is
    // recorded instead of two.
    ASSERT_EQ(closed.status(), 400);
    EXPECT_EQ(parse(closed)->asObject().find("message")->asString(),
              "This action isn't supported for a closed incident")
        << closed.body();
    EXPECT_EQ(callsOf(fake).size(), 1u);

    fake.reset();
    // The assignee in the path must be a UUID, otherwise the answer is 400 before any call. Moving
    // to another access group is answered with 501 and sends nothing either.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/ASSIGNEE/someone", named).status(), 400);
    // The service keeps an incident in its tenant.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/ACCESS_GROUP", R"({"accessGroupId": 10})").status(), 501);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(CloudIncidentRoutes, AServiceThatFailsAnswers500)
{
    // The fake answers a reply it cannot parse as a failed call.
    fake.write("dashboard.txt", "not a reply");
    // The timeline, the author report and the list are tried in turn. Each must turn a failed call
    // into a 500 instead of showing an empty result, which would look like having no incidents.
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE", "").status(), 500);
    EXPECT_EQ(send("POST", "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR", "{}").status(), 500);
    fake.write("list.txt", "not a reply");
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENTS/1", "{}").status(), 500);
}

// The incidents handler says the enabled cloud service has no client only when the server really has none.
TEST_F(CloudIncidentRoutes, TheIncidentsHandlerTellsOfAMissingClientOnlyWhenThereIsNone)
{
    // A client that changes nothing is no client of the service.
    const incidenttest::Client disabled{fake, "Enabled=false\n"};
    // Pairs the settings with the client the handler is given. The settings are held by reference,
    // so the two managers must outlive the table, which they do as members of the fixture's client
    // and of the local one.
    struct Case
    {
        const char* what;
        const utils::ConfigurationManager& settings;
        const kelvo_incidents::IIncidentManagementApi* api;
        bool told;
    };
    // The line is expected when the service is enabled and the client is either absent or the kind
    // that changes nothing. When the service is not enabled, a null client is normal and nothing
    // is logged.
    const Case cases[] = {
        {"enabled with its client", *client.manager, client.api.get(), false},
        {"enabled with a client that changes nothing", *client.manager, disabled.api.get(), true},
        {"enabled without a client", *client.manager, nullptr, true},
        {"not enabled", *disabled.manager, nullptr, false},
    };
    const std::string missing = "The cloud incident management service is enabled, but this server has no client";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Building the fixture already created an incidents handler, and each earlier case created
        // another. Without clearing, a line logged then would be found again and counted for this
        // case.
        world.database.log.clear();
        // Built anew for each case, because the settings are part of the bundle and they are what
        // varies.
        const web::IncidentsHandlerServices services{world.database.log, c.settings,         access, *world.capability,
                                                     staffTags,          vqtest::realTime(), {},     [] {}};
        // A handler is returned in each case, also without a client. The missing client is
        // reported in the log and does not prevent the handler from being made.
        EXPECT_TRUE(web::createIncidentsHandler(
            services, web::DatabaseIncidentsHandler::Data(world.dataSource(), world.profiles), c.api));
        EXPECT_EQ(world.database.log.contains(missing), c.told);
    }
}

// The last request of that method the fake received, read back as the message the server sent.
template <typename Message>
Message lastRequest(const incidenttest::FakeIncidentService& fake, const std::string& method)
{
    Message message;
    bool found = false;
    // The loop does not stop at the first hit, so a later call of the same method overwrites an
    // earlier one. The result of the parse is stored in found, which means that a last request
    // that cannot be read fails the test just like a missing one. In both cases the caller gets a
    // message whose content should not be relied on.
    for (const auto& [name, request] : callsOf(fake))
        if (name == method)
        {
            message.Clear();
            found = google::protobuf::TextFormat::ParseFromString(request, &message);
        }
    EXPECT_TRUE(found) << "no " << method;
    return message;
}

// Known to the fake alone. No local incident is linked to it, so its identifier cannot be turned
// into a local one.
const std::string kCloudOnly = "d0000000-0000-4000-8000-0000000000d3";
// The cloud side of local incident 7. The object fixture stores the same UUID without dashes in
// the link table, so this constant and that statement have to be changed together.
const std::string kLinked = "d0000000-0000-4000-8000-0000000000d2";

// A cloud incident of the fake's tenant that holds the sales computer, a computer this database does not know,
// and nothing else.
std::string detailsOf(const std::string& incident)
{
    // The first object has a time and the second has none. The second UUID belongs to no row in
    // the database, so anything listed from these details shows one computer.
    return "incident_overview { id: \"" + incident + "\" tenant_id: \"" + incidenttest::Tenant +
           "\" created_by { type: AUTHOR_TYPE_RULE_BASED } } incident_objects { device_id: \"" +
           gridcaptest::kSalesPcUuid + "\" time_added { seconds: " + std::to_string(secondsOf("2026-12-18 09:00:00")) +
           " } } incident_objects { device_id: \"e0000000-0000-4000-8000-0000000000e9\" }";
}

// Adds a local counterpart to the cloud incident: incident 7 in the group Sales, a link row, and a
// tenant for that group. The tests can then compare an incident known on both sides with one that
// exists only in the service.
class CloudIncidentObjectRoutes : public CloudIncidentRoutes
{
protected:
    CloudIncidentObjectRoutes()
    {
        // Local incident 7 in Sales, created from this console, is the cloud incident kLinked; Sales is the
        // fake's tenant.
        world.sales->tenant = da::NodeUuid(incidenttest::uuid(incidenttest::Tenant));
        // Alice gets the two rights in Sales and nowhere else. The rights to change a status and
        // to edit notes are left out, and the tests that need them grant them themselves.
        for (const taliso::AccessRight& right :
             {web::incident_rights::createEditIncidents(), web::incident_rights::editTags()})
            world.rights.users[world.alice].groupsOfRight[right] = {utils::parseUuid(gridcaptest::kSalesUuid)};
        // Group 10 is Sales, the number that a later test reads back as the access group. The link
        // rows are deleted before the incidents they refer to, and inserted after them.
        world.database.query("DELETE FROM incident_kelvo_uuids; DELETE FROM current_incidents; DELETE FROM incidents;"
                             "INSERT INTO incidents (id, created, last_update, name, group_id) VALUES (7, "
                             "'2026-12-03 10:00:00', '2026-12-03 10:00:00', 'Case 2', 10);"
                             "INSERT INTO incident_kelvo_uuids (incident_id, incident_uuid) VALUES (7, UNHEX("
                             "'D00000000000400080000000000000D2'))");
    }

    // Returns the rows as text, with a tab between columns and a newline after each row. That is
    // why the expected values look like "100\t3\n" and a count of zero reads "0\n".
    std::string sql(const std::string& text) { return world.database.query(text); }
};

TEST_F(CloudIncidentObjectRoutes, ObjectsAndGraphAreTheCloudIncidentsObjectsThisDatabaseHolds)
{
    fake.write("details.txt", detailsOf(kCloudOnly));
    const auto objects = send("GET", "/FRONTEND/INCIDENTS/" + kCloudOnly + "/OBJECTS");
    ASSERT_EQ(objects.status(), 200) << objects.body();
    const auto listed = parse(objects)->asArray().elements();
    ASSERT_EQ(listed.size(), 1u) << objects.body() << ": the unknown computer is left out";
    // The service names the computer by UUID, and the reply has its local number 100 and type 3,
    // the type used for computers throughout these tests.
    EXPECT_EQ(listed[0]->asObject().find("objectId")->asInt(), 100);
    EXPECT_EQ(listed[0]->asObject().find("objectType")->asInt(), 3);
    // Only the date is compared, the first ten characters, which leaves the format of the time of
    // day open.
    EXPECT_EQ(listed[0]->asObject().find("timestamp")->asString().substr(0, 10), "2026-12-18");
    EXPECT_FALSE(listed[0]->asObject().find("isOrigin")->asBool());
    // Besides the reply, the request is checked: the details must have been asked for with the
    // identifier from the path.
    EXPECT_EQ(lastRequest<wire::GetIncidentDetailsRequest>(fake, "GetIncidentDetails").incident_id(), kCloudOnly);

    // The graph of those objects is worked out here and stored nowhere.
    const auto graph = send("GET", "/FRONTEND/INCIDENTS/" + kCloudOnly + "/GRAPH");
    ASSERT_EQ(graph.status(), 200) << graph.body();
    // The document is held in a variable because the reference on the next line points into it.
    // Taking the reference from a temporary would leave it dangling.
    const utils::JsonValuePtr document = parse(graph);
    const utils::JsonObject& reply = document->asObject();
    ASSERT_TRUE(reply.find("graph")->isObject()) << graph.body();
    const auto nodes = reply.find("graph")->asObject().find("nodes")->asArray().elements();
    ASSERT_EQ(nodes.size(), 1u) << graph.body();
    const utils::JsonObject& object = nodes[0]->asObject().find("object")->asObject();
    EXPECT_EQ(object.find("id")->asInt(), 100);
    EXPECT_EQ(object.find("type")->asInt(), 3);
    // The hash has 40 characters, the same length that the graph blob routes demand in their path,
    // so a client can use it there directly.
    EXPECT_EQ(reply.find("graphHash")->asString().size(), 40u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "0\n");

    // The local id names the linked cloud incident; a local id without one, and no current incident, name none.
    fake.reset();
    fake.write("details.txt", detailsOf(kLinked));
    // A number in the path is looked up in the link table. Incident 7 leads to kLinked, and that
    // UUID is what the service is asked for.
    EXPECT_EQ(send("GET", "/FRONTEND/INCIDENTS/7/OBJECTS").status(), 200);
    EXPECT_EQ(lastRequest<wire::GetIncidentDetailsRequest>(fake, "GetIncidentDetails").incident_id(), kLinked);
    fake.reset();
    // A dash stands for the current incident. Neither a local number without a link nor a missing
    // current incident gives anything to ask for, so both end with 404 and no call.
    EXPECT_EQ(send("GET", "/FRONTEND/INCIDENTS/99/OBJECTS").status(), 404);
    EXPECT_EQ(send("GET", "/FRONTEND/INCIDENTS/-/GRAPH").status(), 404);
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(CloudIncidentObjectRoutes, RefusedRequestsGetTheStockPageOfTheirStatus)
{
    // Forty hexadecimal digits, the form a graph hash must have. The value itself has no meaning,
    // since blobs are stored under whatever hash the client names.
    const std::string hash = "ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01";
    // Covers the four statuses the object and graph routes use for requests they do not carry out.
    // Some rows fail on the form of the identifier or hash, others on an incident that is not
    // found, and the last on an incident that has no local counterpart.
    const struct
    {
        const char* method;
        std::string path;
        std::string body;
        int status;
    } refused[] = {
        {"GET", "/FRONTEND/INCIDENTS/99/OBJECTS", "", 404},
        {"GET", "/FRONTEND/INCIDENTS/-/GRAPH", "", 404},
        {"PUT", "/FRONTEND/INCIDENTS/99/GRAPHBLOB/" + hash, "{}", 404},
        {"PUT", "/FRONTEND/INCIDENTS/abc/GRAPHBLOB/" + hash, "{}", 400},
        {"GET", "/FRONTEND/INCIDENTS/" + kLinked + "/GRAPHBLOB/ab01", "", 400},
        {"POST", "/FRONTEND/INCIDENTS/" + kLinked + "/OBJECTS", R"({"relations": []})", 400},
        {"GET", "/FRONTEND/INCIDENTS/" + kCloudOnly + "/GRAPHBLOB/" + hash, "", 204},
    };
    // Needed for the last row. The incident is not linked here, so the service has to confirm it
    // before the answer can be 204 instead of 404.
    fake.write("details.txt", detailsOf(kCloudOnly));
    for (const auto& [method, path, body, status] : refused)
    {
        SCOPED_TRACE(std::string(method) + " " + path);
        const auto reply = send(method, path, body);
        // The expected body and type are taken from the server's own stock reply for the status
        // rather than written out, so a change in the wording of those pages does not break this
        // test.
        const web::HttpReply stock = web::HttpReply::stockReply(status);
        EXPECT_EQ(reply.status(), status) << reply.body();
        EXPECT_EQ(reply.body(), stock.joinedContent());
        EXPECT_EQ(reply.header("Content-Type").value_or(""), stock.getHeaderValues("Content-Type").at(0));
    }
}

TEST_F(CloudIncidentObjectRoutes, GraphBlobsAreKeptWithTheLocalIncident)
{
    const std::string hash = "ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01";
    const std::string blob = "/FRONTEND/INCIDENTS/" + kLinked + "/GRAPHBLOB/" + hash;
    // Stored through the cloud UUID and read below through local number 7. Both names must lead to
    // the same row, otherwise the read would not find the blob.
    ASSERT_EQ(send("PUT", blob, R"({"layout": 1})").status(), 200);
    ASSERT_EQ(send("PUT", blob, R"({"layout": 2})").status(), 200);
    const auto read = send("GET", "/FRONTEND/INCIDENTS/7/GRAPHBLOB/" + hash);
    ASSERT_EQ(read.status(), 200) << read.body();
    EXPECT_EQ(read.body(), R"({"layout": 2})") << "the second store replaces the first";
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_graph_blobs"), "1\n");
    EXPECT_TRUE(fake.calls().empty()) << "a linked incident needs no service call";

    // An incident that only the service has has no blob here; one nobody has is not found.
    fake.write("details.txt", detailsOf(kCloudOnly));
    const std::string cloudBlob = "/FRONTEND/INCIDENTS/" + kCloudOnly + "/GRAPHBLOB/" + hash;
    // The incident exists but has no local row to attach a blob to, so storing and reading both
    // answer 204 without content. Nothing is kept, as the unchanged count at the end shows.
    EXPECT_EQ(send("PUT", cloudBlob, "{}").status(), 204);
    EXPECT_EQ(send("GET", cloudBlob).status(), 204);
    // The hash is checked for its length and for its digits: "ab01" is too short, and forty times
    // "g" is long enough but not hexadecimal. An identifier that is neither number nor UUID gives
    // 400, while a well formed number that nobody knows gives 404.
    const struct
    {
        std::string path;
        int status;
    } refused[] = {
        {"/FRONTEND/INCIDENTS/" + kLinked + "/GRAPHBLOB/ab01", 400},
        {"/FRONTEND/INCIDENTS/" + kLinked + "/GRAPHBLOB/" + std::string(40, 'g'), 400},
        {"/FRONTEND/INCIDENTS/abc/GRAPHBLOB/" + hash, 400},
        {"/FRONTEND/INCIDENTS/99/GRAPHBLOB/" + hash, 404},
    };
    for (const auto& [path, status] : refused)
    {
        EXPECT_EQ(send("PUT", path, "{}").status(), status) << path;
        EXPECT_EQ(send("GET", path).status(), status) << path;
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_graph_blobs"), "1\n");
}

TEST_F(CloudIncidentObjectRoutes, AddedObjectsReachTheServiceAndTheLocalGraph)
{
    fake.write("details.txt", detailsOf(kLinked));
    const std::string path = "/FRONTEND/INCIDENTS/" + kLinked + "/OBJECTS";
    // The console names objects by type and local number. Computer 100 has to be translated to its
    // UUID for the service, while the local graph stores the number as it is.
    const auto added = send("POST", path, R"({"relations": [{"objectType": 3, "objectIds": [100]}]})");
    ASSERT_EQ(added.status(), 200) << added.body();
    // The tenant comes from the details when the identifier names none.
    const auto patch = lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident");
    EXPECT_EQ(patch.incident_id(), kLinked);
    EXPECT_EQ(patch.tenant_id(), incidenttest::Tenant);
    ASSERT_EQ(patch.incident_objects_to_add_size(), 1) << patch.DebugString();
    EXPECT_EQ(patch.incident_objects_to_add(0).device_id(), gridcaptest::kSalesPcUuid);
    EXPECT_EQ(sql("SELECT objectId, objectType FROM incidents_objects WHERE incidentId = 7"), "100\t3\n");

    // An incident created elsewhere has no local graph: only the service changes.
    fake.reset();
    // The tenant stands in front of the identifier, so it need not be looked up in the details.
    // The local table still has one row afterwards, because there is no local incident to attach
    // computer 200 to.
    ASSERT_EQ(send("POST", "/FRONTEND/INCIDENTS/" + std::string(incidenttest::Tenant) + "--" + kCloudOnly + "/OBJECTS",
                   R"({"relations": [{"objectType": 3, "objectIds": [200]}]})")
                  .status(),
              200);
    EXPECT_EQ(lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident").incident_id(), kCloudOnly);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "1\n");

    // Refusals answer the plain reply of their status and change nothing.
    fake.reset();
    fake.write("details.txt", detailsOf(kLinked));
    // An empty list of relations and an empty body are both refused with 400. The same answer for
    // both means that a request without objects is not treated as a successful change of nothing.
    EXPECT_EQ(send("POST", path, R"({"relations": []})").status(), 400);
    EXPECT_EQ(send("POST", path, "").status(), 400);
    // A script keeps no access group of its own, so no tenant can be checked for it.
    EXPECT_EQ(send("POST", path, R"({"relations": [{"objectType": 2, "objectIds": [5]}]})").status(), 400);
    fake.write("closed.txt", kLinked + "\n");
    // The service refuses to change a closed incident. The local graph must not get computer 200
    // in that case, or the two sides would differ, and the count below confirms that it has not.
    const auto closed = send("POST", path, R"({"relations": [{"objectType": 3, "objectIds": [200]}]})");
    EXPECT_EQ(closed.status(), 400);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "1\n");
    // The service's own tenant lookup finds no group of that tenant.
    world.sales->tenant = da::NodeUuid();
    // The Sales group was just detached from its tenant, so this request for computer 100 has no
    // group that matches the incident's tenant and answers 500 instead of 400.
    EXPECT_EQ(send("POST", path, R"({"relations": [{"objectType": 3, "objectIds": [100]}]})").status(), 500);
}

TEST_F(CloudIncidentObjectRoutes, ProcessesAndDetectionsJoinOnlyAnIncidentOfTheirComputersTenant)
{
    // Process 500 and detection 50 lie on the sales computer, in the incident's tenant; process 600 and
    // detection 60 on the lab computer, in another tenant.
    world.lab->tenant = da::NodeUuid(utils::parseUuid("c4c4c4c4-0000-4000-8000-000000000004"));
    // The objects are stored with their UUIDs, since the service knows them by these. The client
    // number ties each to its computer, and the tenant of a process or detection is found through
    // that computer's group.
    sql("DELETE FROM processes; DELETE FROM alarms;"
        "INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used, "
        "processUuid) VALUES (500, 4, 0, 100, '2026-12-18 09:00:00', 0, 0, '2026-12-18', "
        "UNHEX('E5000000000040008000000000000500')), (600, 4, 0, 200, '2026-12-18 09:00:00', 0, 0, '2026-12-18', "
        "UNHEX('E6000000000040008000000000000600'));"
        "INSERT INTO alarms (id, created, client_id, uuid) VALUES (50, '2026-12-18 09:00:00', 100, "
        "UNHEX('A5000000000040008000000000000050')), (60, '2026-12-18 09:00:00', 200, "
        "UNHEX('A6000000000040008000000000000060'))");
    const std::string path = "/FRONTEND/INCIDENTS/" + kLinked + "/OBJECTS";
    fake.write("details.txt", detailsOf(kLinked));
    // A tenant mismatch refuses the whole request, however many objects of the right tenant it holds.
    const char* const foreign[] = {
        R"([{"objectType": 4, "objectIds": [600]}])",
        R"([{"objectType": 1, "objectIds": [60]}])",
        R"([{"objectType": 4, "objectIds": [500]}, {"objectType": 1, "objectIds": [60]}])",
    };
    for (const char* relations : foreign)
        EXPECT_EQ(send("POST", path, std::string(R"({"relations": )") + relations + "}").status(), 400) << relations;
    // The service may have been asked for the incident's details, so the call list need not be
    // empty. What must be absent is a change.
    for (const auto& [name, request] : callsOf(fake))
        EXPECT_NE(name, "PatchIncident") << "an object of another tenant reached the service";

    const auto added = send("POST", path,
                            R"({"relations": [{"objectType": 4, "objectIds": [500]}, )"
                            R"({"objectType": 1, "objectIds": [50]}]})");
    ASSERT_EQ(added.status(), 200) << added.body();
    // The detection goes with its data; the process was let through the same check.
    const auto patch = lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident");
    // The detection entries are joined into one string, so a single comparison checks their
    // number, their order and the computer each belongs to. Entries of another kind are skipped.
    std::string detections;
    for (const wire::IncidentObjectData& data : patch.incident_objects_data())
        if (data.has_indicator_data())
            detections += data.indicator_data().id() + " on " + data.indicator_data().source_id() + " ";
    EXPECT_EQ(detections, "a5000000-0000-4000-8000-000000000050 on " + std::string(gridcaptest::kSalesPcUuid) + " ");
}

TEST_F(CloudIncidentObjectRoutes, RemovedObjectsLeaveTheServiceAndTheLocalGraph)
{
    // The object is put in the local graph directly. Adding it through the route would leave
    // another PatchIncident among the recorded calls.
    sql("INSERT INTO incidents_objects (incidentId, objectId, objectType, timestamp, isOrigin) VALUES "
        "(7, 100, 3, '2026-12-03 10:00:00', 0)");
    const std::string path = "/FRONTEND/INCIDENTS/" + kLinked + "/OBJECTS";
    const auto removed = send("DELETE", path, R"({"objectType": 3, "selection": [{"uniqueIds": [100]}]})");
    ASSERT_EQ(removed.status(), 200) << removed.body();
    // One object was selected and one is reported as affected. On the service side the local
    // number 100 has become the computer's UUID, and on the local side the row is gone.
    EXPECT_EQ(removed.body(), R"({"affectedRows":1})");
    const auto patch = lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident");
    ASSERT_EQ(patch.incident_objects_to_remove_size(), 1) << patch.DebugString();
    EXPECT_EQ(patch.incident_objects_to_remove(0).device_id(), gridcaptest::kSalesPcUuid);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "0\n");

    // A selection that is no list removes nothing, yet still reaches the service.
    fake.reset();
    // The identifiers are a string instead of an array. The request succeeds with 0 affected rows,
    // and the service receives a change that lists nothing to remove.
    const auto nothing = send("DELETE", path, R"({"objectType": 3, "selection": [{"uniqueIds": "5"}]})");
    ASSERT_EQ(nothing.status(), 200);
    EXPECT_EQ(nothing.body(), R"({"affectedRows":0})");
    EXPECT_EQ(lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident").incident_objects_to_remove_size(), 0);

    fake.reset();
    // Without the type, number 100 could be a computer, a process or another object, so the
    // request is refused. With the type given, the closed incident is the reason for the second
    // 400.
    EXPECT_EQ(send("DELETE", path, R"({"selection": [{"uniqueIds": [100]}]})").status(), 400) << "no object type";
    fake.write("closed.txt", kLinked + "\n");
    EXPECT_EQ(send("DELETE", path, R"({"objectType": 3, "selection": [{"uniqueIds": [100]}]})").status(), 400);
}

TEST_F(CloudIncidentObjectRoutes, ANewIncidentIsMadeInTheServiceAndLinkedHere)
{
    // Gives alice a home group, Sales. Its tenant is the one the fake serves, the same as that of
    // the computer in the request.
    world.homes.homes[world.alice] = utils::parseUuid(gridcaptest::kSalesUuid);
    const std::string body = R"({"name": "Case N", "description": "seen on sales", "severity": 2, "assigneeUuid": ")" +
                             std::string(webtest::aliceUuid) +
                             R"(", "relations": [{"objectType": 3, "objectIds": [100]}],
                             "tags": {"added": ["apt"], "removed": []}})";
    const auto made = send("POST", "/FRONTEND/INCIDENT/NEW", body);
    // The function is called on the spot and only when the assertion fails, because the streamed
    // part is not evaluated otherwise. It adds the server's log lines to the message, since
    // creating an incident has many steps and the status alone would not show which one failed.
    ASSERT_EQ(made.status(), 200) << made.body() << [this] {
        std::string text;
        for (const auto& [level, line] : world.database.log.lines())
            text += "\n" + line;
        return text;
    }();
    // The fake records the UUID it gave the new incident. A UUID with dashes has 36 characters,
    // and cutting there drops the line end and anything after it.
    const std::string created = vqtest::readFile(fake.dir() / "created.txt").substr(0, 36);
    EXPECT_EQ(parse(made)->asObject().find("id")->asString(), std::string(incidenttest::Tenant) + "--" + created);
    const auto request = lastRequest<wire::CreateIncidentRequest>(fake, "CreateIncident");
    EXPECT_EQ(request.name(), "Case N");
    EXPECT_EQ(request.description(), "seen on sales");
    EXPECT_EQ(request.severity(), wire::INCIDENT_SEVERITY_HIGH);
    EXPECT_EQ(request.tenant_id(), incidenttest::Tenant);
    EXPECT_EQ(request.assignee(), webtest::aliceUuid);
    ASSERT_EQ(request.tags_size(), 1);
    EXPECT_EQ(request.tags(0), "apt");
    ASSERT_EQ(request.incident_objects_size(), 1) << request.DebugString();
    EXPECT_EQ(request.incident_objects(0).device_id(), gridcaptest::kSalesPcUuid);
    // Here: the local incident with its object, linked to the cloud one, as alice's current incident.
    std::string localId = sql("SELECT id FROM incidents WHERE name = 'Case N'");
    // Guards the next line: removing the last character of an empty string is undefined behaviour.
    // The character removed is the newline of the query result, so that the number can be put into
    // further statements.
    ASSERT_FALSE(localId.empty());
    localId.pop_back();
    // Builds the UUID without dashes from its five groups, which start at 0, 9, 14, 19 and 24. The
    // result has the 32 digits that HEX returns for the 16 stored bytes.
    EXPECT_EQ(sql("SELECT LOWER(HEX(incident_uuid)) FROM incident_kelvo_uuids WHERE incident_id = " + localId),
              created.substr(0, 8) + created.substr(9, 4) + created.substr(14, 4) + created.substr(19, 4) +
                  created.substr(24) + "\n");
    EXPECT_EQ(sql("SELECT incident_id FROM current_incidents"), localId + "\n");
    EXPECT_EQ(sql("SELECT objectId FROM incidents_objects WHERE incidentId = " + localId), "100\n");

    // Objects of two tenants make no incident anywhere.
    fake.reset();
    // Computer 200 now lies in a tenant different from that of computer 100. An incident belongs
    // to one tenant, so the two together cannot be placed, and neither the service nor the local
    // table may get a part of it.
    world.lab->tenant = da::NodeUuid(utils::parseUuid("c4c4c4c4-0000-4000-8000-000000000004"));
    const auto mixed = send("POST", "/FRONTEND/INCIDENT/NEW",
                            R"({"name": "Mixed", "description": "", "severity": 0,
                            "relations": [{"objectType": 3, "objectIds": [100, 200]}], "tags": {}})");
    EXPECT_EQ(mixed.status(), 400);
    EXPECT_EQ(compact(mixed), R"({"message":"UUID cannot be generated for the new incident!"})");
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/NEW", "").status(), 400);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents WHERE name = 'Mixed'"), "0\n");
}

TEST_F(CloudIncidentObjectRoutes, AnEditIsCheckedWholeBeforeItReachesTheService)
{
    const std::string path = "/FRONTEND/INCIDENT/" + kLinked;
    // The body touches all three kinds of change at once: status with reason, tags, and the plain
    // fields. Each kind has its own method in the service, which explains the three calls.
    const auto edited = send("PUT", path,
                             R"({"name": "Renamed", "severity": 1, "status": 4, "statusReason": 2, "assigneeUuid": ")" +
                                 std::string(webtest::aliceUuid) + R"(", "tags": {"added": ["x"], "removed": ["y"]}})");
    ASSERT_EQ(edited.status(), 200) << edited.body();
    const auto calls = callsOf(fake);
    // The order is status, tags, then the remaining fields. These are separate calls, so the check
    // of the whole body has to be finished before the first one is sent.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].first, "ChangeIncidentStatus");
    EXPECT_NE(calls[0].second.find(kLinked), std::string::npos) << calls[0].second;
    EXPECT_EQ(calls[1].first, "UpdateIncidentTags");
    const auto tags = lastRequest<wire::UpdateIncidentTagsRequest>(fake, "UpdateIncidentTags");
    ASSERT_EQ(tags.selection().incident_ids_size(), 1);
    EXPECT_EQ(tags.selection().incident_ids(0), kLinked);
    ASSERT_EQ(tags.tags_to_add_size(), 1);
    EXPECT_EQ(tags.tags_to_add(0), "x");
    ASSERT_EQ(tags.tags_to_remove_size(), 1);
    EXPECT_EQ(tags.tags_to_remove(0), "y");
    const auto patch = lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident");
    EXPECT_EQ(patch.incident_id(), kLinked);
    EXPECT_EQ(patch.new_name(), "Renamed");
    EXPECT_EQ(patch.new_severity(), wire::INCIDENT_SEVERITY_MEDIUM);
    EXPECT_EQ(patch.new_assignee_id(), webtest::aliceUuid);
    // The description was not in the request. It has to stay unset rather than empty, so that the
    // service can tell "leave it" from "clear it".
    EXPECT_FALSE(patch.has_new_description());

    // Refused before anything is sent.
    fake.reset();
    // In turn: closing without a reason, a tag with a comma in it, a severity and a status outside
    // their ranges, a body that is an array, and no body. Closing without a reason is 400 on this
    // route, whereas the status route answers 500 for it.
    for (const char* refused : {R"({"status": 4})", R"({"tags": {"added": ["a,b"], "removed": []}})",
                                R"({"severity": 5})", R"({"status": 9})", "[1]", ""})
        EXPECT_EQ(send("PUT", path, refused).status(), 400) << refused;
    EXPECT_EQ(send("PUT", "/FRONTEND/INCIDENT/99", R"({"name": "x"})").status(), 404);
    EXPECT_TRUE(fake.calls().empty());

    // A closed incident is refused with the console's explanation.
    fake.write("closed.txt", kLinked + "\n");
    // The local number is used here on purpose. The last check shows that it was translated to the
    // cloud UUID and that the refusal came from the service, after the patch had been sent.
    const auto closed = send("PUT", "/FRONTEND/INCIDENT/7", R"({"name": "x"})");
    EXPECT_EQ(closed.status(), 400);
    EXPECT_NE(closed.body().find("\"message\""), std::string::npos) << closed.body();
    EXPECT_EQ(lastRequest<wire::PatchIncidentRequest>(fake, "PatchIncident").incident_id(), kLinked);
}

TEST_F(CloudIncidentObjectRoutes, TheListsMitreColumnCountsTheTechniquesOfTheIncidentsDetections)
{
    const std::string detection = "f0000000-0000-4000-8000-0000000000f1";
    // Sets up the chain the column follows: alarm 30 carries the detection's UUID and names rule
    // 31, and rule 31 maps to one technique. The tables are emptied first so that no other rule or
    // alarm can add to the count.
    sql("DELETE FROM rule_mitre_techniques; DELETE FROM mitre_techniques; DELETE FROM alarms;"
        "INSERT INTO mitre_techniques (id, name) VALUES ('T1059', 'Command and Scripting Interpreter');"
        "INSERT INTO rule_mitre_techniques (rule_id, mitre_id) VALUES (31, 'T1059');"
        "INSERT INTO alarms (id, created, uuid, alarm_type, client_id, rule_id) VALUES (30, '2026-12-01 10:06:00', "
        "UNHEX('F00000000000400080000000000000F1'), 1, 100, 31)");
    fake.write("list.txt", "incidents { id: \"" + kCloudOnly + "\" tenant_id: \"" + incidenttest::Tenant +
                               "\" created_by { type: AUTHOR_TYPE_RULE_BASED } }");
    // The list itself holds no detections, so they have to come from the details. There the
    // detection is given by its UUID together with its computer.
    fake.write("details.txt", "incident_overview { id: \"" + kCloudOnly + "\" tenant_id: \"" + incidenttest::Tenant +
                                  "\" created_by { type: AUTHOR_TYPE_RULE_BASED } } incident_objects { indicator_v2 { "
                                  "indicator_id: \"" +
                                  detection + "\" device_id: \"" + gridcaptest::kSalesPcUuid + "\" } }");
    const auto listed = send("POST", "/FRONTEND/INCIDENTS/1", R"({"requiredFields": ["mitreTechniques"]})");
    ASSERT_EQ(listed.status(), 200) << listed.body();
    const std::string text = compact(listed);
    // One detection with one technique gives one element with a count of 1. A fragment is searched
    // for, as the other keys of the incident are not the subject here.
    EXPECT_NE(
        text.find(R"("mitreTechniques":[{"mitreId":"T1059","name":"Command and Scripting Interpreter","count":1}])"),
        std::string::npos)
        << text;
}

TEST_F(CloudIncidentObjectRoutes, OneIncidentIsTheServicesWithItsObjectsThisDatabaseHolds)
{
    const std::string detection = "f0000000-0000-4000-8000-0000000000f1";
    // Only this detection is stored, with the rule number 0. The other detection in the details
    // stays unknown to the database and must not show up among the related objects.
    sql("DELETE FROM alarms; INSERT INTO alarms (id, created, uuid, alarm_type, client_id, rule_id) VALUES (30, "
        "'2026-12-01 10:06:00', UNHEX('F00000000000400080000000000000F1'), 1, 100, 0)");
    // The sales computer, one computer and one detection this database does not know, and a detection it does.
    const auto details = [&](const std::string& incident) {
        // Written once for both incidents, so that the unlinked and the linked one differ in
        // nothing but their UUID. Differences in the replies then come from the link.
        return "incident_overview { id: \"" + incident + "\" tenant_id: \"" + incidenttest::Tenant +
               "\" name: \"Case C\" objects_version: 3 created_by { type: AUTHOR_TYPE_RULE_BASED } } "
               "incident_objects { device_id: \"e0000000-0000-4000-8000-0000000000e9\" } "
               "incident_objects { device_id: \"" +
               gridcaptest::kSalesPcUuid +
               "\" } incident_objects { indicator_v2 { indicator_id: \"f0000000-0000-4000-8000-0000000000f9\" "
               "device_id: \"" +
               gridcaptest::kSalesPcUuid + "\" } } incident_objects { indicator_v2 { indicator_id: \"" + detection +
               "\" device_id: \"" + gridcaptest::kSalesPcUuid + "\" } } description: \"seen twice\"";
    };
    fake.write("details.txt", details(kCloudOnly));
    const auto alone = send("POST", "/FRONTEND/INCIDENT/" + kCloudOnly, "{}");
    ASSERT_EQ(alone.status(), 200) << alone.body();
    const utils::JsonValuePtr aloneDocument = parse(alone);
    const utils::JsonObject& incident = aloneDocument->asObject();
    // Not linked here: named by its UUID, with the version that says it has no local graph.
    EXPECT_EQ(incident.find("id")->asString(), kCloudOnly);
    // The service reports version 3, yet an incident without a local counterpart is shown with
    // 0x7ffffffe, which is the 2147483646 seen in the list. The linked incident at the end of the
    // test keeps the 3.
    EXPECT_EQ(incident.find("objectsVersion")->asInt(), 0x7ffffffe);
    EXPECT_EQ(incident.find("name")->asString(), "Case C");
    EXPECT_EQ(incident.find("description")->asString(), "seen twice");
    // The counts are those of the service and include what is unknown here: two computers and two
    // detections. The lists further down hold one of each, so the numbers and the lists are not
    // expected to agree.
    EXPECT_EQ(incident.find("computersCount")->asInt(), 2);
    EXPECT_EQ(incident.find("alarmsCount")->asInt(), 2);
    EXPECT_EQ(incident.find("accessGroup")->asInt(), 10) << "the tenant's group";
    EXPECT_EQ(lastRequest<wire::GetIncidentDetailsRequest>(fake, "GetIncidentDetails").incident_id(), kCloudOnly);

    // The related objects are those of the service that this database holds, each kind cut to the limit.
    const auto related = send("POST", "/FRONTEND/INCIDENT/" + kCloudOnly, R"({"returnRelatedObjects": true})");
    ASSERT_EQ(related.status(), 200) << related.body();
    const utils::JsonValuePtr relatedDocument = parse(related);
    // Asking for related objects changes the shape of the reply: the incident moves under its own
    // key, beside the related objects.
    EXPECT_EQ(relatedDocument->asObject().find("incident")->asObject().find("id")->asString(), kCloudOnly);
    const utils::JsonObject& objects = relatedDocument->asObject().find("relatedObjects")->asObject();
    const auto computers = objects.find("computers")->asArray().elements();
    ASSERT_EQ(computers.size(), 1u) << related.body();
    EXPECT_EQ(computers[0]->asObject().find("uuid")->asString(), gridcaptest::kSalesPcUuid);
    const auto detections = objects.find("detections")->asArray().elements();
    ASSERT_EQ(detections.size(), 1u) << related.body();
    EXPECT_EQ(detections[0]->asObject().find("id")->asInt(), 30);
    EXPECT_TRUE(objects.find("modules")->asArray().elements().empty());
    EXPECT_TRUE(objects.find("processes")->asArray().elements().empty());
    // A limit of 0 is taken literally and leaves the lists empty. It does not mean that there is
    // no limit.
    const auto none = send("POST", "/FRONTEND/INCIDENT/" + kCloudOnly, R"({"returnRelatedObjects": true, "limit": 0})");
    ASSERT_EQ(none.status(), 200) << none.body();
    EXPECT_TRUE(
        parse(none)->asObject().find("relatedObjects")->asObject().find("computers")->asArray().elements().empty());

    const struct
    {
        const char* kind;
        std::size_t count;
    } lists[] = {{"COMPUTERS", 1}, {"MODULES", 0}, {"PROCESSES", 0}};
    for (const auto& [kind, count] : lists)
    {
        const auto reply = send("GET", "/FRONTEND/INCIDENT/" + kCloudOnly + "/" + kind);
        ASSERT_EQ(reply.status(), 200) << kind << ": " << reply.body();
        std::string member(kind);
        // The reply names its list like the last part of the path, but in lower case, so
        // "COMPUTERS" is looked up as "computers".
        std::transform(member.begin(), member.end(), member.begin(), [](char c) { return std::tolower(c); });
        EXPECT_EQ(parse(reply)->asObject().find(member)->asArray().elements().size(), count) << reply.body();
    }
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "0\n") << "nothing of it is kept here";

    // A linked incident is named by its local id; with the version the service gives.
    fake.write("details.txt", details(kLinked));
    // Addressed by its local number and answered with it as a JSON number, where the unlinked
    // incident had its UUID as a string.
    const auto linked = send("POST", "/FRONTEND/INCIDENT/7", "{}");
    ASSERT_EQ(linked.status(), 200) << linked.body();
    EXPECT_EQ(parse(linked)->asObject().find("id")->asInt(), 7);
    EXPECT_EQ(parse(linked)->asObject().find("objectsVersion")->asInt(), 3);
    EXPECT_EQ(lastRequest<wire::GetIncidentDetailsRequest>(fake, "GetIncidentDetails").incident_id(), kLinked);
}

TEST_F(CloudIncidentObjectRoutes, TheCurrentIncidentIsALinkedOneTheServiceShows)
{
    // The details are in place before the first request, so the 404 for the current incident
    // cannot come from a missing answer of the fake.
    fake.write("details.txt", detailsOf(kLinked));
    // No current incident yet: nothing to ask the service about.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/CURRENT", "{}").status(), 404);
    EXPECT_TRUE(fake.calls().empty());

    // Marking needs the right to change the incident's status in its group.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/CURRENT/" + kLinked).status(), 403);
    // Grants what the 403 just before was missing. The right counts for the group Sales, in which
    // local incident 7 lies.
    world.rights.users[world.alice].groupsOfRight[web::incident_rights::changeIncidentStatus()] = {
        utils::parseUuid(gridcaptest::kSalesUuid)};
    ASSERT_EQ(send("POST", "/FRONTEND/INCIDENT/CURRENT/" + kLinked).status(), 200);
    EXPECT_EQ(sql("SELECT incident_id FROM current_incidents"), "7\n");
    // The mark is stored as local number 7 and the incident is then read from the service through
    // its link, so this request combines the local table with the service's answer.
    const auto current = send("POST", "/FRONTEND/INCIDENT/CURRENT", "{}");
    ASSERT_EQ(current.status(), 200) << current.body();
    EXPECT_EQ(parse(current)->asObject().find("id")->asInt(), 7);
    EXPECT_EQ(lastRequest<wire::GetIncidentDetailsRequest>(fake, "GetIncidentDetails").incident_id(), kLinked);

    // Only a linked incident can be the current one: the mark is kept with the local incident.
    fake.write("details.txt", detailsOf(kCloudOnly));
    // The service has this incident but there is no local row to mark, so the answer is 204.
    // Number 99 is known to neither side and gives 404. Neither attempt may replace the mark set
    // before.
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/CURRENT/" + kCloudOnly).status(), 204);
    EXPECT_EQ(send("POST", "/FRONTEND/INCIDENT/CURRENT/99").status(), 404);
    EXPECT_EQ(sql("SELECT incident_id FROM current_incidents"), "7\n");
}

TEST_F(CloudIncidentObjectRoutes, AnIncidentTheServiceDoesNotHaveIsNotFound)
{
    // The fake denies having the incidents listed in this file. Both are named, although kLinked
    // still has its local row: a local copy alone must not make an incident appear to exist.
    fake.write("missing.txt", kCloudOnly + "\n" + kLinked + "\n");
    // The comment routes are part of the table below. Without this right they could be refused for
    // lack of permission, which would hide the answer being tested.
    world.rights.users[world.alice].groupsOfRight[web::incident_rights::editNotes()] = {
        utils::parseUuid(gridcaptest::kSalesUuid)};
    const std::string named = std::string(incidenttest::Tenant) + "--" + kCloudOnly;
    const std::string comment = "e1000000-0000-4000-8000-0000000000c1";
    // Goes through the routes that take an incident and addresses it by UUID, by local number or
    // with the tenant in front. The expected status is 404 in each row but the one that lists
    // comments.
    const struct
    {
        const char* method;
        std::string path;
        std::string body;
        int status;
    } routes[] = {
        {"POST", "/FRONTEND/INCIDENT/" + kCloudOnly, "{}", 404},
        {"POST", "/FRONTEND/INCIDENT/7", R"({"returnRelatedObjects": true})", 404},
        {"GET", "/FRONTEND/INCIDENT/" + kCloudOnly + "/COMPUTERS", "", 404},
        {"GET", "/FRONTEND/INCIDENT/" + kCloudOnly + "/MODULES", "", 404},
        {"GET", "/FRONTEND/INCIDENT/" + kCloudOnly + "/PROCESSES", "", 404},
        {"PUT", "/FRONTEND/INCIDENT/" + kLinked, R"({"name": "x"})", 404},
        {"PUT", "/FRONTEND/INCIDENT/7", R"({"status": 1})", 404},
        {"PUT", "/FRONTEND/INCIDENT/7", R"({"tags": {"added": ["x"], "removed": []}})", 404},
        {"GET", "/FRONTEND/INCIDENTS/" + kCloudOnly + "/OBJECTS", "", 404},
        {"GET", "/FRONTEND/INCIDENTS/" + kCloudOnly + "/GRAPH", "", 404},
        {"POST", "/FRONTEND/INCIDENTS/" + kLinked + "/OBJECTS",
         R"({"relations": [{"objectType": 3, "objectIds": [100]}]})", 404},
        {"POST", "/FRONTEND/INCIDENTS/" + named + "/OBJECTS",
         R"({"relations": [{"objectType": 3, "objectIds": [100]}]})", 404},
        {"DELETE", "/FRONTEND/INCIDENTS/7/OBJECTS", R"({"objectType": 3, "selection": [{"uniqueIds": [100]}]})", 404},
        {"PUT", "/FRONTEND/INCIDENTS/" + kCloudOnly + "/GRAPHBLOB/ab01ab01ab01ab01ab01ab01ab01ab01ab01ab01", "{}", 404},
        // The console's comment list answers an incident the service does not know as a bad request.
        {"POST", "/FRONTEND/COMMENTS", R"({"objectType": 13, "objectId": ")" + named + R"("})", 400},
        {"PUT", "/FRONTEND/COMMENTS/ADD", R"({"objectType": 13, "objectId": ")" + named + R"(", "comment": "c"})", 404},
        {"PUT", "/FRONTEND/COMMENT/UPDATE",
         R"({"objectType": 13, "objectId": ")" + kCloudOnly + R"(", "commentId": ")" + comment +
             R"(", "comment": "c"})",
         404},
        {"DELETE", "/FRONTEND/COMMENT",
         R"({"objectType": 13, "objectId": ")" + kCloudOnly + R"(", "commentId": ")" + comment + R"("})", 404},
    };
    for (const auto& [method, path, body, status] : routes)
    {
        // Empties the record of calls alone, so that each route is judged by its own calls while
        // missing.txt stays in place for the next one.
        fake.write("calls.txt", "");
        const auto reply = send(method, path, body);
        EXPECT_EQ(reply.status(), status) << method << " " << path << " " << body << ": " << reply.body();
        // A 404 could also come from a local lookup. At least one recorded call shows that the
        // request got as far as the service and that the answer rests on what it said.
        EXPECT_FALSE(fake.calls().empty()) << method << " " << path << ": the service was asked";
    }
    // Several rows would add objects or store a blob for an incident. The empty tables show that
    // nothing was written locally before the service had confirmed the incident.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incidents_objects"), "0\n");
    EXPECT_EQ(sql("SELECT COUNT(*) FROM incident_graph_blobs"), "0\n");
}

}  // namespace cloud_incident_routes_test
