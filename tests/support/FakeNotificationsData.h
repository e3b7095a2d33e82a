#pragma once

#include "db/access/INotificationsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeNotificationsData : public da::INotificationsData
{
public:
    void newNotification(da::NotificationType, std::int64_t, std::int64_t, std::int64_t, const std::string&,
                         const std::optional<time_point>&) override
    {
        return script.call<void>("newNotification");
    }
    void updateNotification(da::NotificationType, std::string_view, std::string_view,
                            const std::function<void(dbc::PreparedStatement*, int)>&) override
    {
        return script.call<void>("updateNotification");
    }
    void insertUpdateFullDbNotification(bool) override { return script.call<void>("insertUpdateFullDbNotification"); }
    std::vector<da::NotificationInfo> getCurrentNotifications() override
    {
        return script.call<std::vector<da::NotificationInfo>>("getCurrentNotifications");
    }
    bool resolveNotifications(const std::vector<int>&, da::NotificationState, const da::AuditActor*) override
    {
        return script.call<bool>("resolveNotifications");
    }
    bool resolveNotificationsForDeletedExclusions() override
    {
        return script.call<bool>("resolveNotificationsForDeletedExclusions");
    }
    std::int32_t getNotificationDescriptionId(da::NotificationType, std::int64_t, std::int64_t,
                                              const std::string&) override
    {
        return script.call<std::int32_t>("getNotificationDescriptionId");
    }
    std::vector<int> getExpiredActiveNotificationIds() override
    {
        return script.call<std::vector<int>>("getExpiredActiveNotificationIds");
    }
    std::int64_t getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>&) override
    {
        return script.call<std::int64_t>("getNumberOfAccessibleActiveNotifications");
    }
    std::vector<boost::uuids::uuid>
    getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&) override
    {
        return script.call<std::vector<boost::uuids::uuid>>("getClosedAnnouncements");
    }
    void markAnnouncementAsClosed(const da::Announcement&) override
    {
        return script.call<void>("markAnnouncementAsClosed");
    }
    void purgeOldAnnouncements(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<void>("purgeOldAnnouncements");
    }
    void updateNotificationsDescriptions() override { return script.call<void>("updateNotificationsDescriptions"); }
    bool markExclusionsWithEnabled(const std::vector<std::int64_t>&, bool, const da::AuditActor*) override
    {
        return script.call<bool>("markExclusionsWithEnabled");
    }
    bool updateExclusionsIdsForRules(const std::vector<int>&, const std::vector<int>&, const da::AuditActor*) override
    {
        return script.call<bool>("updateExclusionsIdsForRules");
    }
    bool deleteExclusionFromRule(int, int, const da::AuditActor*) override
    {
        return script.call<bool>("deleteExclusionFromRule");
    }

    FakeDataScript script;
};

}  // namespace vqtest
