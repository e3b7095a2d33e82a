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
    bool newNotification(da::NotificationType, std::int64_t, std::int64_t, std::int64_t, const std::string&,
                         const std::optional<time_point>&) override
    {
        return script.call<bool>("newNotification");
    }
    bool updateNotification(da::NotificationType, std::string_view, std::string_view,
                            const std::function<void(dbc::PreparedStatement*, int)>&) override
    {
        return script.call<bool>("updateNotification");
    }
    bool insertUpdateFullDbNotification(bool) override { return script.call<bool>("insertUpdateFullDbNotification"); }
    bool getCurrentNotifications(std::vector<da::NotificationInfo>*) override
    {
        return script.call<bool>("getCurrentNotifications");
    }
    bool resolveNotifications(const std::vector<int>&, da::NotificationState, const da::AuditActor*) override
    {
        return script.call<bool>("resolveNotifications");
    }
    bool resolveNotificationsForDeletedExclusions() override
    {
        return script.call<bool>("resolveNotificationsForDeletedExclusions");
    }
    bool getNotificationDescriptionId(da::NotificationType, std::int64_t, std::int64_t, const std::string&,
                                      int*) override
    {
        return script.call<bool>("getNotificationDescriptionId");
    }
    bool getExpiredActiveNotificationIds(std::vector<int>*) override
    {
        return script.call<bool>("getExpiredActiveNotificationIds");
    }
    bool getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>&, std::int64_t*) override
    {
        return script.call<bool>("getNumberOfAccessibleActiveNotifications");
    }
    bool getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>&,
                                std::vector<boost::uuids::uuid>*) override
    {
        return script.call<bool>("getClosedAnnouncements");
    }
    bool markAnnouncementAsClosed(const da::Announcement&) override
    {
        return script.call<bool>("markAnnouncementAsClosed");
    }
    bool purgeOldAnnouncements(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<bool>("purgeOldAnnouncements");
    }
    bool updateNotificationsDescriptions() override { return script.call<bool>("updateNotificationsDescriptions"); }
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
