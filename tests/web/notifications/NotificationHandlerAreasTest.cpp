// The notification handler's own decisions over fakes of the areas it calls: which notifications it stores,
// what it keeps in its cache, what a resolution changes through which area, and that database errors stay
// inside it. What the stored rows become is checked against the database in NotificationHandlerImplTest.
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/NotificationRecords.h"
#include "support/FakeNotificationsData.h"
#include "support/FakeRulesEditingData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "web/auth/IAuditContext.h"
#include "web/notifications/NotificationHandlerImpl.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace notification_handler_areas_test
{

constexpr std::int64_t kStart = 1'797'415'200LL * utils::kTicksPerSecond;

class CountingAuditContext : public audit_log::IAuditContext
{
public:
    const boost::uuids::uuid& getUserUuid() const override { return user; }
    void markWritten() override { ++written; }

    boost::uuids::uuid user = boost::uuids::string_generator()("6f1c3a52-0d4e-4b8a-9c1d-2e3f4a5b6c7d");
    int written = 0;
};

// The notifications a resolution finds, answered by the area itself.
class ListedNotificationsData : public vqtest::FakeNotificationsData
{
public:
    std::vector<da::NotificationInfo> getCurrentNotifications() override
    {
        script.call<void>("getCurrentNotifications");
        return listed;
    }

    std::vector<da::NotificationInfo> listed;
};

class NotificationHandlerAreas : public ::testing::Test
{
protected:
    std::unique_ptr<web::NotificationHandlerImpl> make()
    {
        return std::make_unique<web::NotificationHandlerImpl>(
            log,
            [this] {
                return std::tuple<std::shared_ptr<da::INotificationsData>, std::shared_ptr<da::IRulesEditingData>>{
                    notifications, rules};
            },
            time);
    }

    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(kStart))};
    std::shared_ptr<ListedNotificationsData> notifications = std::make_shared<ListedNotificationsData>();
    std::shared_ptr<vqtest::FakeRulesEditingData> rules = std::make_shared<vqtest::FakeRulesEditingData>();
};

TEST_F(NotificationHandlerAreas, ResolvingUnknownIdsStoresNothing)
{
    notifications->listed = {
        {7, da::NotificationType::repunetConnectivity, 0, 0, 0, {}, da::NotificationState::active}};
    auto handler = make();
    CountingAuditContext audit;
    int calls = 0;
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
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::unknown);
    handler->onAutomaticExclusionCreated(5, 6, 0, "Flood Prevention");
    handler->onAutomaticExclusionCreated(5, 6, 0, "Flood Prevention");
    EXPECT_EQ(notifications->script.count("newNotification"), 2u);
    EXPECT_EQ(notifications->script.count("updateNotification"), 0u);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::active);
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(5, 7), da::NotificationState::unknown);
    // A new handler reads the same state back from the stored notifications.
    notifications->listed = {
        {1, da::NotificationType::automaticExclusion, 5, 6, 0, "Flood Prevention", da::NotificationState::active},
        {2, da::NotificationType::automaticExclusion, 5, 6, 0, "Flood Prevention", da::NotificationState::active}};
    EXPECT_EQ(make()->getAutomaticExclusionNotificationState(5, 6), da::NotificationState::active);
}

TEST_F(NotificationHandlerAreas, DatabaseErrorsStayInsideTheHandler)
{
    auto handler = make();
    for (const char* operation : {"insertUpdateFullDbNotification", "newNotification", "updateNotification",
                                  "resolveNotificationsForDeletedExclusions"})
        notifications->script.refuse(operation);
    EXPECT_NO_THROW(handler->onFullDatabase(false));
    EXPECT_NO_THROW(handler->onFullDisk("C:", 1));
    EXPECT_NO_THROW(handler->onAutomaticExclusionCreated(1, 2, 3, "x"));
    EXPECT_FALSE(handler->resolveObsoleteNotifications());
    // The failed insert left no cached state behind for the automatic exclusion.
    EXPECT_EQ(handler->getAutomaticExclusionNotificationState(1, 2), da::NotificationState::unknown);
    EXPECT_TRUE(log.contains("insertUpdateFullDbNotification"));
    EXPECT_TRUE(log.contains("resolveNotificationsForDeletedExclusions"));
}

TEST(NotificationResolutionOverAreas, TheStoreDecidesTheResultAndADatabaseErrorStaysInside)
{
    struct Case
    {
        const char* name;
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
        const auto rules = std::make_shared<vqtest::FakeRulesEditingData>();
        web::NotificationHandlerImpl handler(
            log,
            [notifications, rules] {
                return std::tuple<std::shared_ptr<da::INotificationsData>, std::shared_ptr<da::IRulesEditingData>>{
                    notifications, rules};
            },
            time);
        int heard = 0;
        bool result = !c.expected;
        EXPECT_NO_THROW(result = handler.resolveNotifications(
                            *notifications, *rules, {9, 3}, da::NotificationState::accepted,
                            [&heard](da::NotificationType, std::int64_t, da::NotificationState) { ++heard; }, nullptr));
        EXPECT_EQ(result, c.expected);
        // The rule of the filter is enabled through the rules area, the exclusion through the notifications area.
        EXPECT_EQ(rules->script.count("markRuleWithEnabled"), 1u);
        EXPECT_EQ(notifications->script.count("markExclusionsWithEnabled"), 1u);
        EXPECT_EQ(heard, 2);
        EXPECT_EQ(notifications->script.count("resolveNotifications"), 1u);
        // Read when the handler starts and when it resolves; again for the cache only after a store that did
        // not throw.
        EXPECT_EQ(notifications->script.count("getCurrentNotifications"), c.refused ? 2u : 3u);
    }
}

}  // namespace notification_handler_areas_test
