#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/INotificationsData.h"

namespace da
{

// INotificationsData on the calling thread's connection of the shared core.
class NotificationsDataAccess : public virtual DataAccessArea, public virtual INotificationsData
{
public:
    using time_point = utils::TimePoint;

    explicit NotificationsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    void newNotification(NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                         std::int64_t tertiaryObjectId, const std::string& additionalInfo,
                         const std::optional<time_point>& expiration) override;
    void updateNotification(NotificationType type, std::string_view setFragment, std::string_view whereFragment,
                            const std::function<void(dbc::PreparedStatement*, int)>& binder) override;
    void insertUpdateFullDbNotification(bool confirmed) override;
    std::vector<da::NotificationInfo> getCurrentNotifications() override;
    bool resolveNotifications(const std::vector<int>& ids, NotificationState state,
                              const da::AuditActor* actor) override;
    bool resolveNotificationsForDeletedExclusions() override;
    std::int32_t getNotificationDescriptionId(NotificationType type, std::int64_t objectId,
                                              std::int64_t secondaryObjectId,
                                              const std::string& additionalInfo) override;
    std::vector<int> getExpiredActiveNotificationIds() override;
    std::int64_t getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds) override;
    std::vector<boost::uuids::uuid>
    getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) override;
    void markAnnouncementAsClosed(const da::Announcement& announcement) override;
    void purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds) override;
    void updateNotificationsDescriptions() override;
    bool markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                   const da::AuditActor* actor) override;
    bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds, const std::vector<int>& ruleFamilyIds,
                                     const da::AuditActor* actor) override;
    bool deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const da::AuditActor* actor) override;
};

}  // namespace da
