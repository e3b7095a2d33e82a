// The notification handler's own decisions over fakes of the areas it calls: which notifications it stores,
// what it keeps in its cache, what a resolution changes through which area, and that database errors stay
// inside it. What the area's statements store is tested in tests/db/access/DataAccessNotificationsTest, and
// the rows the handler's own update fragments pick in NotificationHandlerImplTest.
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/NotificationRecords.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "support/FakeNotificationsData.h"
#include "support/FakeRulesEditingData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "web/auth/IAuditContext.h"
#include "web/notifications/NotificationHandlerImpl.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace notification_handler_areas_test
{

// The fake clock's start, in ticks. Being fixed, it lets the tests place an expiry or a repeated
// report exactly before, on or after a limit.
constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

// Counts how often the handler's work is reported as audited. The user is a member because
// getUserUuid returns a reference, and its text reappears in the expected "by ..." lines.
class CountingAuditContext : public audit_log::IAuditContext
{
public:
    const boost::uuids::uuid& getUserUuid() const override { return user; }
    void markWritten() override { ++written; }

    boost::uuids::uuid user = boost::uuids::string_generator()("6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d");
    int written = 0;
};

// Keeps three cases apart in the recorded lines: no actor was passed, an actor was passed that
// names no user, and an actor with a user.
std::string actorText(const da::AuditActor* actor)
{
    if (!actor)
        return " without actor";
    return actor->user ? " by " + boost::uuids::to_string(*actor->user) : " by nobody";
}

// Joins the ids in the order received, without sorting, so {5, 4} becomes "5,4" and the lines also
// check the order the handler passes on. An empty list gives an empty text.
std::string idsText(const std::vector<int>& ids)
{
    std::string text;
    for (const int id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

// The notifications the handler reads, answered by the area itself, and what it sends the area, one line per
// call with the arguments. A stored resolution changes the listed states as the store does: resolved ones are
// no longer listed.
class ListedNotificationsData : public vqtest::FakeNotificationsData
{
public:
    std::vector<da::NotificationInfo> getCurrentNotifications() override
    {
        // Counted through the script but not added to the sent lines, so the tests can compare
        // those without the handler's reads in between.
        script.call<void>("getCurrentNotifications");
        return listed;
    }
    void newNotification(da::NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                         std::int64_t tertiaryObjectId, const std::string& info,
                         const std::optional<time_point>& expiration) override
    {
        // The script is asked before the line is recorded, so a refused insert leaves no line. The
        // new notification is not added to the listed ones either: whatever the handler knows
        // about it afterwards comes from its own cache.
        script.call<void>("newNotification");
        // The line gives type, the three object ids and the text, so a full disk C: reported with
        // 10 reads "new 4 0 10 0 [C:]". The expiry follows only when there is one.
        sent.push_back("new " + std::to_string(static_cast<int>(type)) + " " + std::to_string(objectId) + " " +
                       std::to_string(secondaryObjectId) + " " + std::to_string(tertiaryObjectId) + " [" + info + "]" +
                       (expiration ? " until " + std::to_string(expiration->time_since_epoch().count()) : ""));
    }
    // The function that binds the values is ignored, so the lines show the two SQL fragments with
    // their question marks but not the values behind them.
    void updateNotification(da::NotificationType type, std::string_view setFragment, std::string_view whereFragment,
                            const std::function<void(dbc::PreparedStatement*, int)>&) override
    {
        script.call<void>("updateNotification");
        sent.push_back("update " + std::to_string(static_cast<int>(type)) + " [" + std::string(setFragment) + "] [" +
                       std::string(whereFragment) + "]");
    }
    void insertUpdateFullDbNotification(bool confirmed) override
    {
        script.call<void>("insertUpdateFullDbNotification");
        // Recorded before the hook runs, so the attempt is visible even when the hook throws. A
        // nested report that reached the store would add a second line.
        sent.push_back(confirmed ? "full confirmed" : "full unconfirmed");
        if (duringFullReport)
            duringFullReport();
    }
    std::int32_t getNotificationDescriptionId(da::NotificationType type, std::int64_t objectId,
                                              std::int64_t secondaryObjectId, const std::string& info) override
    {
        // Recorded before the script answers, so the line shows that a description was asked for
        // and where in the order of calls it happened.
        sent.push_back("describe " + std::to_string(static_cast<int>(type)) + " " + std::to_string(objectId) + " " +
                       std::to_string(secondaryObjectId) + " [" + info + "]");
        return script.call<std::int32_t>("getNotificationDescriptionId");
    }
    bool resolveNotifications(const std::vector<int>& ids, da::NotificationState state,
                              const da::AuditActor* actor) override
    {
        // The state is written as its number: in the expected lines accepted is 1, rejected 2,
        // resolved 3 and dontShow 4. The line is recorded before the outcome is known, so a failed
        // store leaves one as well.
        sent.push_back("resolve " + idsText(ids) + " as " + std::to_string(static_cast<int>(state)) + actorText(actor));
        // Kept instead of called, so a test can check that the handler does not itself report the
        // audit as written and can then play the store's part.
        if (actor)
            markWritten = actor->markWritten;
        const bool stored = script.call<bool>("resolveNotifications");
        // A store that answers false leaves the list as it was, so a handler that reads again sees
        // the old states.
        if (stored)
        {
            // Accepted, rejected and hidden notifications stay listed with their new state, which
            // is how the handler can still find them when it reads again.
            for (auto& notification : listed)
                if (std::find(ids.begin(), ids.end(), notification.id) != ids.end())
                    notification.state = state;
            std::erase_if(listed, [](const da::NotificationInfo& n) {
                return n.state == da::NotificationState::resolved || n.state == da::NotificationState::autoResolved;
            });
        }
        return stored;
    }
    bool markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                   const da::AuditActor* actor) override
    {
        // Narrowed to int to reuse idsText, which is enough for the small ids used in these tests.
        std::vector<int> narrow(ids.begin(), ids.end());
        sent.push_back(std::string(enabled ? "enable " : "disable ") + idsText(narrow) + actorText(actor));
        return script.call<bool>("markExclusionsWithEnabled");
    }
    bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds, const std::vector<int>& ruleFamilyIds,
                                     const da::AuditActor* actor) override
    {
        sent.push_back("bind " + idsText(exclusionIds) + " to " + idsText(ruleFamilyIds) + actorText(actor));
        return script.call<bool>("updateExclusionsIdsForRules");
    }
    bool deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const da::AuditActor* actor) override
    {
        sent.push_back("unbind " + std::to_string(exclusionId) + " from " + std::to_string(ruleFamilyId) +
                       actorText(actor));
        return script.call<bool>("deleteExclusionFromRule");
    }

    std::vector<da::NotificationInfo> listed;
    // One text per call in the order made. Comparing the whole vector therefore checks the order
    // too, and that no further recorded call happened.
    std::vector<std::string> sent;
    // What the last resolution with an actor would call once its audit records are stored.
    std::function<void()> markWritten;
    // Runs inside the full-database report's store, as the database's own error path would.
    std::function<void()> duringFullReport;
};

// The rules the handler enables or disables, with the audit context it passes.
class SwitchedRulesData : public vqtest::FakeRulesEditingData
{
public:
    // Keeps the audit pointer itself, so a test can check that the handler passed on the very
    // context it was given.
    bool markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext* audit) override
    {
        switched.push_back(std::to_string(ruleId) + (enabled ? " on" : " off"));
        audits.push_back(audit);
        return script.call<bool>("markRuleWithEnabled");
    }

    std::vector<std::string> switched;
    std::vector<audit_log::IAuditContext*> audits;
};

using Lines = std::vector<std::string>;

class NotificationHandlerAreas : public ::testing::Test
{
protected:
    // Each handler made here is given the same two fakes. A second one starts with an empty cache
    // of its own but reads the same list and appends to the same sent lines.
    std::unique_ptr<web::NotificationHandlerImpl> make()
    {
        return std::make_unique<web::NotificationHandlerImpl>(
            log,
            [this] {
                // The handler fetches its areas through this function. It captures the fixture, so
                // the handler must not outlive the test.
                return std::tuple<std::shared_ptr<da::INotificationsData>, std::shared_ptr<da::IRulesEditingData>>{
                    notifications, rules};
            },
            time);
    }

    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStart))};
    // Shared pointers, because the handler's function hands them out as shared areas while the
    // test keeps changing the lists and answers behind them.
    std::shared_ptr<ListedNotificationsData> notifications = std::make_shared<ListedNotificationsData>();
    std::shared_ptr<SwitchedRulesData> rules = std::make_shared<SwitchedRulesData>();
};

TEST_F(NotificationHandlerAreas, ResolvingUnknownIdsStoresNothing)
{
    notifications->listed = {
        {7, da::NotificationType::repunetConnectivity, 0, 0, 0, {}, da::NotificationState::active}};
    auto handler = make();
    CountingAuditContext audit;
    int calls = 0;
    // Nothing to resolve counts as success. Id 999999 is not among the listed notifications, so
    // the callback, the store and the audit are all left alone.
    EXPECT_TRUE(handler->resolveNotifications(
        *notifications, *rules, {999999}, da::NotificationState::accepted,
        [&](da::NotificationType, std::int64_t, da::NotificationState) { ++calls; }, &audit));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(notifications->script.count("resolveNotifications"), 0u);
    EXPECT_EQ(audit.written, 0);
    // Read once when the handler started and once for the ids; no reload as nothing changed.
    EXPECT_EQ(notifications->script.count("getCurrentNotifications"), 2u);
}

TEST_F(NotificationHandlerAreas, AutomaticExclusionsAlwaysInsertAndTheirStateIsCached)
{
    auto handler = make();
    // Unknown is the answer for a pair without a notification. The pair is exclusion and rule
    // family, so (5, 7) stays unknown further down although (5, 6) is active.
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::unknown);
    handler->onAutomaticExclusionCreated(5, 6, 0, "Flood Prevention");
    // The same exclusion reported twice is stored twice, unlike most reports, which turn into an
    // update the second time.
    handler->onAutomaticExclusionCreated(5, 6, 0, "Flood Prevention");
    EXPECT_EQ(notifications->script.count("newNotification"), 2u);
    EXPECT_EQ(notifications->script.count("updateNotification"), 0u);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::active);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 7), da::NotificationState::unknown);
    // A new handler reads the same state back from the stored notifications.
    notifications->listed = {
        {1, da::NotificationType::automaticExclusion, 5, 6, 0, "Flood Prevention", da::NotificationState::active},
        {2, da::NotificationType::automaticExclusion, 5, 6, 0, "Flood Prevention", da::NotificationState::active}};
    // Two stored notifications for the same pair are read into one state, so the duplicates made
    // by repeated inserts do no harm here.
    EXPECT_EQ(make()->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::active);
}

TEST_F(NotificationHandlerAreas, DatabaseErrorsStayInsideTheHandler)
{
    auto handler = make();
    // These four operations are made to throw. The calls below have to swallow that, because they
    // are made from places that could not handle a database error of the handler.
    for (const char* operation : {"insertUpdateFullDbNotification", "newNotification", "updateNotification",
                                  "resolveNotificationsForDeletedExclusions"})
        notifications->script.refuse(operation);
    EXPECT_NO_THROW(handler->onFullDatabase(false));
    EXPECT_NO_THROW(handler->onFullDisk("C:", 1));
    EXPECT_NO_THROW(handler->onAutomaticExclusionCreated(1, 2, 3, "x"));
    // This call has a result, so here the swallowed error shows as false; the reports above return
    // nothing.
    EXPECT_FALSE(handler->resolveObsoleteNotifications());
    // The failed insert left no cached state behind for the automatic exclusion.
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(1, 2), da::NotificationState::unknown);
    EXPECT_TRUE(log.contains("insertUpdateFullDbNotification"));
    EXPECT_TRUE(log.contains("resolveNotificationsForDeletedExclusions"));
}

// Builds its own fakes for each case instead of using the fixture, so the counts start at zero
// every time.
TEST(NotificationResolutionOverAreas, TheStoreDecidesTheResultAndADatabaseErrorStaysInside)
{
    struct Case
    {
        const char* name;
        // Refused makes the store throw, while stored is what it answers if it does not. Both
        // failures have to come out as a plain false.
        bool refused;
        bool stored;
        bool expected;
    };
    const Case cases[] = {
        {"stored", false, true, true},
        {"store failed", false, false, false},
        {"store refused", true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vqtest::RecordingReporter log;
        vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStart))};
        const auto notifications = std::make_shared<ListedNotificationsData>();
        notifications->listed = {{3, da::NotificationType::automaticEventFilter, 77, 0, 0, "filter", {}},
                                 {9, da::NotificationType::enableExclusionSuggestion, 40, 2, 0, {}, {}}};
        notifications->script.answer("resolveNotifications", c.stored);
        if (c.refused)
            notifications->script.refuse("resolveNotifications");
        // The rule switch gets no scripted answer, so the result under test can only follow from
        // the store of the resolution.
        const auto rules = std::make_shared<vqtest::FakeRulesEditingData>();
        web::NotificationHandlerImpl handler(
            log,
            [notifications, rules] {
                return std::tuple<std::shared_ptr<da::INotificationsData>, std::shared_ptr<da::IRulesEditingData>>{
                    notifications, rules};
            },
            time);
        int heard = 0;
        // Starts as the opposite of the expected value, so the check fails if the call throws and
        // never assigns it.
        bool result = !c.expected;
        EXPECT_NO_THROW(result = handler.resolveNotifications(
                            *notifications, *rules, {9, 3}, da::NotificationState::accepted,
                            [&heard](da::NotificationType, std::int64_t, da::NotificationState) { ++heard; }, nullptr));
        EXPECT_EQ(result, c.expected);
        // The rule of the filter is enabled through the rules area, the exclusion through the notifications area.
        EXPECT_EQ(rules->script.count("markRuleWithEnabled"), 1u);
        EXPECT_EQ(notifications->script.count("markExclusionsWithEnabled"), 1u);
        // The callback hears of both notifications in each case, even when the store fails or
        // throws. A listener must therefore not take the call as proof that the resolution was
        // stored.
        EXPECT_EQ(heard, 2);
        // Both ids go to the store in one call, although they are of different types and change
        // different areas.
        EXPECT_EQ(notifications->script.count("resolveNotifications"), 1u);
        // Read when the handler starts and when it resolves; again for the cache only after a store that did
        // not throw.
        EXPECT_EQ(notifications->script.count("getCurrentNotifications"), c.refused ? 2u : 3u);
    }
}

// The fragments the handler extends the area's update with; what rows they pick is tested on the database.
constexpr const char* kKeepLargest =
    ", secondary_object_id = CASE WHEN secondary_object_id > ? THEN secondary_object_id ELSE ? END";

TEST_F(NotificationHandlerAreas, TheFirstReportOfASubjectInsertsAndLaterOnesUpdate)
{
    auto handler = make();
    handler->onFullDisk("C:", 10);
    // A smaller figure is still sent as an update; the fragment decides what is kept. With 10
    // stored and 5 reported, 10 > 5 keeps 10, whereas a report of 30 would replace it.
    handler->onFullDisk("C:", 5);
    // Another path is another subject, so this inserts a notification of its own instead of
    // updating the one for C:.
    handler->onFullDisk("/var", 7);
    handler->onTooLargeEstimatedDbSize("C:", 100);
    handler->onTooLargeEstimatedDbSize("D:", 500);
    handler->onDeprecatedDbVersion("MariaDB 10.3");
    handler->onDeprecatedDbVersion("MariaDB 10.4");
    handler->onSha1SignatureAlgorithmUsed("first.example");
    // The site's name is not part of the notification: the expected lines carry no text, and the
    // second site merely updates the first one's entry.
    handler->onSha1SignatureAlgorithmUsed("second.example");
    handler->onRepunetConnectivityProblem();
    handler->onRepunetConnectivityProblem();
    handler->onEnableExclusionSuggestion(31, 4);
    // The same exclusion updates its entry with the newer figure and no comparison, unlike the
    // disk sizes. Exclusion 32 below is a new subject and inserts again.
    handler->onEnableExclusionSuggestion(31, 9);
    handler->onEnableExclusionSuggestion(32, 1);
    handler->onDbSettingOn("general_log");
    handler->onDbSettingOn("general_log");
    handler->onPurgeFailed(3);
    // A failed purge is inserted each time with no attempt to merge, and so is the automatic
    // filter below.
    handler->onPurgeFailed(3);
    handler->onAutomaticFilterCreated({77, "Filter of noisy.exe"});
    handler->onAutomaticFilterCreated({77, "Filter of noisy.exe"});
    // Empty brackets in an update mean that the handler adds nothing to the area's own statement:
    // "update 2 [] []" touches the notification by its type alone.
    const Lines expected = {
        "new 4 0 10 0 [C:]",
        std::string("update 4 [") + kKeepLargest + "] [AND additional_info = ?]",
        "new 4 0 7 0 [/var]",
        "new 5 0 100 0 [C:]",
        std::string("update 5 [") + kKeepLargest + "] [AND additional_info = ?]",
        "new 13 0 0 0 [MariaDB 10.3]",
        "update 13 [] [AND additional_info = ?]",
        "new 12 0 0 0 []",
        "update 12 [] []",
        "new 2 0 0 0 []",
        "update 2 [] []",
        "new 1 31 4 0 []",
        "update 1 [, secondary_object_id = ?] [AND object_id = ?]",
        "new 1 32 1 0 []",
        "new 6 0 0 0 [general_log]",
        "update 6 [] [AND additional_info = ?]",
        "new 3 3 0 0 []",
        "new 3 3 0 0 []",
        "new 7 77 0 0 [Filter of noisy.exe]",
        "new 7 77 0 0 [Filter of noisy.exe]",
    };
    // The listed notifications stayed empty throughout, so the choice between insert and update
    // came from what the handler remembered of its own inserts.
    EXPECT_EQ(notifications->sent, expected);
    EXPECT_TRUE(handler->hasActiveNotifications());
}

TEST_F(NotificationHandlerAreas, AMuteOrAContentUpdateReportedAgainGetsANewDescription)
{
    // The answer goes into the values bound to the update, which the fake does not record, so 71
    // appears nowhere in the expected lines.
    notifications->script.answer("getNotificationDescriptionId", std::int32_t{71});
    auto handler = make();
    const auto end1 = std::chrono::system_clock::time_point(std::chrono::seconds(4'102'444'800));  // 2100-01-01
    const auto end2 = end1 + std::chrono::hours(1);
    handler->onDetectionsMute(12, 100, 555, "pc-1;10:00;11:00", end1);
    // The mute's text changes with its end, so a new description id has to be fetched before the
    // update that stores it. That is why "describe" precedes "update" below, while the first
    // report goes straight to an insert.
    handler->onDetectionsMute(12, 150, 555, "pc-1;10:00;12:00", end2);
    // Same key from another computer: the update names the computer, so the store changes no row of it.
    handler->onDetectionsMute(13, 999, 555, "pc-2;10:00;13:00", end2);
    // The three numbers are joined into the notification's text, here "1203;4;2". The type is the
    // whole key, so the next version updates this entry.
    handler->onRulesExclusionsUpdate(1203, 4, 2);
    handler->onRulesExclusionsUpdate(1204, 1, 0);
    // The fake writes the expiry as a count of ticks, so the seconds since 1970 are scaled the
    // same way.
    const std::string until1 = std::to_string(4'102'444'800LL * utils::kTicksPerSecond);
    const Lines expected = {
        "new 9 12 100 555 [pc-1;10:00;11:00] until " + until1,
        "describe 9 12 150 [pc-1;10:00;12:00]",
        "update 9 [, secondary_object_id = ?, additional_info = ?, description_id = ?, expiration = ?] [AND object_id "
        "= ? AND tertiary_object_id = ?]",
        "describe 9 13 999 [pc-2;10:00;13:00]",
        "update 9 [, secondary_object_id = ?, additional_info = ?, description_id = ?, expiration = ?] [AND object_id "
        "= ? AND tertiary_object_id = ?]",
        "new 10 0 0 0 [1203;4;2]",
        "describe 10 0 0 [1204;1;0]",
        "update 10 [, additional_info = ?, description_id = ?] []",
    };
    EXPECT_EQ(notifications->sent, expected);
}

TEST_F(NotificationHandlerAreas, DefaultResolutionTakesTheFirstTypesDefaultAndIsAudited)
{
    notifications->listed = {
        {4, da::NotificationType::repunetConnectivity, 0, 0, 0, {}, da::NotificationState::active},
        {5, da::NotificationType::dbSettingOn, 0, 0, 0, "general_log", da::NotificationState::active}};
    notifications->script.answer("resolveNotifications", true);
    auto handler = make();
    CountingAuditContext audit;
    std::vector<std::pair<da::NotificationType, da::NotificationState>> seen;
    EXPECT_TRUE(handler->hasActiveNotifications());
    // The ids are passed as {5, 4} although the list holds 4 before 5. The order of the request is
    // the one that counts for the default and for the callback.
    EXPECT_TRUE(handler->resolveNotifications(
        *notifications, *rules, {5, 4}, da::NotificationState::defaultResolve,
        [&](da::NotificationType type, std::int64_t, da::NotificationState state) { seen.emplace_back(type, state); },
        &audit));
    // The setting notification is listed first: its default (resolved) holds for both.
    const std::vector<std::pair<da::NotificationType, da::NotificationState>> expected = {
        {da::NotificationType::dbSettingOn, da::NotificationState::resolved},
        {da::NotificationType::repunetConnectivity, da::NotificationState::resolved}};
    EXPECT_EQ(seen, expected);
    // One store call with one state: 3 is resolved, and both ids go with it in the order
    // requested.
    EXPECT_EQ(notifications->sent, Lines{"resolve 5,4 as 3 by 6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d"});
    // The area tells the console's audit once it stored the records.
    ASSERT_TRUE(notifications->markWritten);
    // Still zero after a successful resolution. The handler hands the callback on and leaves it to
    // the store to say when the audit records exist.
    EXPECT_EQ(audit.written, 0);
    notifications->markWritten();
    EXPECT_EQ(audit.written, 1);
    // The fake store dropped both resolved notifications from its list, so this shows that the
    // handler read the list again after storing.
    EXPECT_FALSE(handler->hasActiveNotifications());
    // Resolved notifications no longer absorb reports: the next one is a new notification.
    handler->onRepunetConnectivityProblem();
    EXPECT_EQ(notifications->sent.back(), "new 2 0 0 0 []");
    EXPECT_TRUE(handler->hasActiveNotifications());
}

TEST_F(NotificationHandlerAreas, AcceptedOrDismissedNotificationsAreNotActiveButStillAbsorbReports)
{
    // Three states that a user can leave behind, none of them active. The handler still has to
    // remember them, or a dismissed notification would come back as a new one with the next
    // report.
    notifications->listed = {
        {1, da::NotificationType::fullDisk, 0, 10, 0, "C:", da::NotificationState::accepted},
        {2, da::NotificationType::enableExclusionSuggestion, 8, 1, 0, {}, da::NotificationState::rejected},
        {3, da::NotificationType::dbSettingOn, 0, 0, 0, "general_log", da::NotificationState::dontShow}};
    auto handler = make();
    EXPECT_FALSE(handler->hasActiveNotifications());
    handler->onFullDisk("C:", 30);
    handler->onEnableExclusionSuggestion(8, 6);
    handler->onDbSettingOn("general_log");
    const Lines expected = {
        std::string("update 4 [") + kKeepLargest + "] [AND additional_info = ?]",
        "update 1 [, secondary_object_id = ?] [AND object_id = ?]",
        "update 6 [] [AND additional_info = ?]",
    };
    EXPECT_EQ(notifications->sent, expected);
    // The updates did not make them active again, so what the user accepted or dismissed stays
    // quiet.
    EXPECT_FALSE(handler->hasActiveNotifications());
}

TEST_F(NotificationHandlerAreas, ExpiredMutesAreAutoResolvedWhenTheConsoleAsks)
{
    auto handler = make();
    // Two hours before the fake clock's start: 1,797,415,200 less 1,797,408,000 is 7,200 seconds.
    const auto past = std::chrono::system_clock::time_point(std::chrono::seconds(1'797'408'000));
    handler->onDetectionsMute(-1, 0, 42, "rule;10:00;11:00", past);
    ASSERT_EQ(notifications->sent.size(), 1u);
    // A search for the text that may match at position 0 only, so it tests how the line begins and
    // leaves the expiry's number open.
    EXPECT_EQ(notifications->sent[0].rfind("new 9 -1 0 42 [rule;10:00;11:00] until ", 0), 0u);
    // The store finds the mute expired.
    notifications->listed = {
        {17, da::NotificationType::detectionsMute, -1, 0, 42, "rule;10:00;11:00", da::NotificationState::active}};
    notifications->script.answer("getExpiredActiveNotificationIds", std::vector<int>{17});
    notifications->script.answer("resolveNotifications", true);
    // The question itself does the cleaning up: it fetches the expired ids, resolves them and then
    // answers from the list read again. Without that order the expired mute would still count as
    // active.
    EXPECT_FALSE(handler->hasActiveNotifications());
    // No user: the automatic resolution asks for no audit record.
    EXPECT_EQ(notifications->sent[1], "resolve 17 as 6 without actor");
    // The mute is no longer active, so the same key starts a new notification.
    notifications->script.answer("getExpiredActiveNotificationIds", std::vector<int>{});
    // Same key 42, but an insert and not an update. The new end is ten hours after the old one and
    // so eight hours after the clock's start.
    handler->onDetectionsMute(-1, 0, 42, "rule;12:00;13:00", past + std::chrono::hours(10));
    ASSERT_EQ(notifications->sent.size(), 3u);
    EXPECT_EQ(notifications->sent[2].rfind("new 9 -1 0 42 [rule;12:00;13:00] until ", 0), 0u);
}

TEST_F(NotificationHandlerAreas, AcceptingAnAutomaticEventFilterEnablesItsRule)
{
    notifications->listed = {
        {1, da::NotificationType::automaticEventFilter, 77, 0, 0, "Filter of noisy.exe", da::NotificationState::active},
        {2, da::NotificationType::automaticEventFilter, 78, 0, 0, "Filter of chatty.exe",
         da::NotificationState::active}};
    notifications->script.answer("resolveNotifications", true);
    auto handler = make();
    CountingAuditContext audit;
    // For this type the default is accepted, as the 1 in the expected line shows, and accepting
    // switches rule 77 on. The empty callback has to be tolerated.
    EXPECT_TRUE(
        handler->resolveNotifications(*notifications, *rules, {1}, da::NotificationState::defaultResolve, {}, &audit));
    // Rejecting is not neutral either: it switches the rule off.
    EXPECT_TRUE(
        handler->resolveNotifications(*notifications, *rules, {2}, da::NotificationState::rejected, {}, &audit));
    EXPECT_EQ(rules->switched, (Lines{"77 on", "78 off"}));
    // The audit context goes along with the rule change, and not just with the resolution, so both
    // can be recorded for the same user.
    EXPECT_EQ(rules->audits, (std::vector<audit_log::IAuditContext*>{&audit, &audit}));
    const Lines expected = {"resolve 1 as 1 by 6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d",
                            "resolve 2 as 2 by 6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d"};
    // The rule switches are missing here because they go through the other area; these lines show
    // the resolutions alone.
    EXPECT_EQ(notifications->sent, expected);
}

TEST_F(NotificationHandlerAreas, ResolvingExclusionNotificationsChangesTheExclusions)
{
    notifications->listed = {
        {1, da::NotificationType::automaticExclusion, 5, 6, 0, "Learning Mode", da::NotificationState::active},
        {2, da::NotificationType::automaticExclusion, 5, 7, 0, "Learning Mode", da::NotificationState::active},
        {3, da::NotificationType::automaticExclusion, 5, 8, 0, "Learning Mode", da::NotificationState::active},
        {4, da::NotificationType::enableExclusionSuggestion, 40, 2, 0, {}, da::NotificationState::active}};
    notifications->script.answer("resolveNotifications", true);
    auto handler = make();
    CountingAuditContext audit;
    // Resolves one notification at a time, so the sent lines stay in pairs of a change and its
    // resolution.
    const auto resolve = [&](int which, da::NotificationState state) {
        EXPECT_TRUE(handler->resolveNotifications(*notifications, *rules, {which}, state, {}, &audit));
    };
    resolve(1, da::NotificationState::rejected);        // unbound from family 6
    resolve(2, da::NotificationState::defaultResolve);  // accepted: bound to family 7
    resolve(3, da::NotificationState::dontShow);        // nothing changes for family 8
    resolve(4, da::NotificationState::resolved);        // the suggested exclusion is enabled

    // Each change is made for the user, with the notification's resolution after it.
    const std::string by = " by 6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d";
    // The change to the exclusion comes before the resolution is stored. For dontShow there is no
    // change, so "resolve 3 as 4" stands alone.
    const Lines expected = {"unbind 5 from 6" + by, "resolve 1 as 2" + by, "bind 5 to 7" + by,   "resolve 2 as 1" + by,
                            "resolve 3 as 4" + by,  "enable 40" + by,      "resolve 4 as 3" + by};
    EXPECT_EQ(notifications->sent, expected);
    EXPECT_TRUE(rules->switched.empty());
    // These three states stay in the fake's list after the store, so the cache read again
    // afterwards can still answer for the pairs.
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::rejected);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 7), da::NotificationState::accepted);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 8), da::NotificationState::dontShow);
}

TEST_F(NotificationHandlerAreas, FullTableMustRepeatWithinAnHourWhileOtherLackOfSpaceCountsAtOnce)
{
    auto handler = make();
    // True stands for a full table. The first report is stored unconfirmed and raises nothing,
    // since a single full table may pass.
    handler->onFullDatabase(true);
    EXPECT_FALSE(handler->hasActiveNotifications());

    time.advance(utils::Ticks(utils::kTicksPerHour));  // exactly one hour later is not recent
    // The limit itself is excluded, so this report is again treated as a first one. It also
    // becomes the new reference time for the next.
    handler->onFullDatabase(true);
    EXPECT_FALSE(handler->hasActiveNotifications());

    // One tick less than an hour after the second report. Measured from the first it would be
    // nearly two hours, so the confirmation shows that the latest report is the one remembered.
    time.advance(utils::Ticks(utils::kTicksPerHour - 1));
    handler->onFullDatabase(true);
    EXPECT_TRUE(handler->hasActiveNotifications());
    EXPECT_EQ(notifications->sent, (Lines{"full unconfirmed", "full unconfirmed", "full confirmed"}));

    notifications->sent.clear();
    // A new handler has no earlier report to compare with, yet false, another lack of space, is
    // confirmed on its first report.
    auto other = make();
    other->onFullDatabase(false);
    EXPECT_TRUE(other->hasActiveNotifications());
    other->onFullDatabase(false);
    EXPECT_EQ(notifications->sent, (Lines{"full confirmed", "full confirmed"}));
}

TEST_F(NotificationHandlerAreas, NotificationsOfDeletedExclusionsAreResolved)
{
    notifications->listed = {
        {1, da::NotificationType::enableExclusionSuggestion, 501, 3, 0, {}, da::NotificationState::active},
        {2, da::NotificationType::enableExclusionSuggestion, 502, 3, 0, {}, da::NotificationState::active},
        {3, da::NotificationType::automaticExclusion, 503, 9, 0, "Flood Prevention", da::NotificationState::active},
        {4, da::NotificationType::automaticExclusion, 501, 9, 0, "Flood Prevention", da::NotificationState::active}};
    auto handler = make();
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(503, 9), da::NotificationState::active);
    // What the store answers is the result; the cache is read again after it.
    EXPECT_FALSE(handler->resolveObsoleteNotifications());
    notifications->script.answer("resolveNotificationsForDeletedExclusions", true);
    // Plays the store's part: exclusions 502 and 503 are taken as deleted and their notifications
    // go. Exclusion 501 still exists, so its two entries stay.
    std::erase_if(notifications->listed, [](const da::NotificationInfo& n) { return n.id == 2 || n.id == 3; });
    EXPECT_TRUE(handler->resolveObsoleteNotifications());
    EXPECT_EQ(notifications->script.count("resolveNotificationsForDeletedExclusions"), 2u);
    // The handler knew this pair as active at its start, so unknown proves that the old entry was
    // dropped when the list was read again and not merely left in place.
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(503, 9), da::NotificationState::unknown);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(501, 9), da::NotificationState::active);
}

// The report's store fails for lack of space too; the connection manager reports that failure to the handler
// while it still stores its first report, and that second report must not store again.
TEST_F(NotificationHandlerAreas, AFullDatabaseReportFailingForLackOfSpaceDoesNotReportAgain)
{
    auto handler = make();
    // Imitates the nesting: the outer report is inside its store, the failure is reported to the
    // same handler, and then the store throws. If the inner report were stored too, this hook
    // would run again and the calls would not end.
    notifications->duringFullReport = [&] {
        handler->onFullDatabase(false);
        throw dbc::DatabaseUnavailableException("The table 'notifications' is full");
    };
    EXPECT_NO_THROW(handler->onFullDatabase(false));
    // A single line: the outer attempt. The inner call returned without reaching the store.
    EXPECT_EQ(notifications->sent, Lines{"full confirmed"});
    EXPECT_TRUE(log.contains("is full"));

    // Once that store is over, the next report is stored again.
    notifications->duringFullReport = {};
    // The store above ended with an exception, so the mark that blocks nested reports has to be
    // cleared on that way out as well, or the handler would ignore later reports.
    handler->onFullDatabase(false);
    EXPECT_EQ(notifications->sent, (Lines{"full confirmed", "full confirmed"}));
}

}  // namespace notification_handler_areas_test
