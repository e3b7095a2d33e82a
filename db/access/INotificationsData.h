#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "db/access/AuditActor.h"
#include "db/access/NotificationRecords.h"

namespace dbc
{
class PreparedStatement;
}  // namespace dbc

namespace da
{

// The server's notifications and announcements, and the exclusion changes that resolving them makes. The calling
// rules are those of DataAreas.
class INotificationsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~INotificationsData() = default;

    // Notifications, incidents and diagnostic tasks.
    // A new active notification; additionalInfo (UTF-8) is stored cut to 256 UTF-16 units.
    virtual void newNotification(NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                                 std::int64_t tertiaryObjectId, const std::string& additionalInfo,
                                 const std::optional<time_point>& expiration) = 0;
    // Refreshes the stored notifications of the type: setFragment and whereFragment (", ..." and "AND ...")
    // extend the statement; binder binds their parameters from the index it is given.
    virtual void updateNotification(NotificationType type, std::string_view setFragment, std::string_view whereFragment,
                                    const std::function<void(dbc::PreparedStatement*, int)>& binder) = 0;
    virtual void insertUpdateFullDbNotification(bool confirmed) = 0;
    // The active, accepted, rejected and "dontShow" notifications in ascending id order.
    virtual std::vector<NotificationInfo> getCurrentNotifications() = 0;
    // Stores the state on the notifications, with one audit record each when an actor is given. False when
    // the audit records could not be stored: the states are then left as they were.
    virtual bool resolveNotifications(const std::vector<int>& ids, NotificationState state,
                                      const AuditActor* actor) = 0;
    // Whether the database could look for them: false when it stores no exclusions of its own.
    virtual bool resolveNotificationsForDeletedExclusions() = 0;
    // The id of the stored description of that content, created with its translations when missing.
    virtual std::int32_t getNotificationDescriptionId(NotificationType type, std::int64_t objectId,
                                                      std::int64_t secondaryObjectId,
                                                      const std::string& additionalInfo) = 0;
    virtual std::vector<int> getExpiredActiveNotificationIds() = 0;
    // The active notifications visible through the access groups (server-wide ones and detection mutes
    // of computers in those groups); 0 without a statement when the list is empty.
    virtual std::int64_t getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds) = 0;
    // The public ids of the announcements the user closed.
    virtual std::vector<boost::uuids::uuid>
    getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user) = 0;
    virtual void markAnnouncementAsClosed(const Announcement& announcement) = 0;
    // Forgets the closed records of announcements no longer in the list (all of them for an empty list).
    virtual void purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds) = 0;
    // Gives every notification its description in every language, after the translations were rewritten.
    virtual void updateNotificationsDescriptions() = 0;
    // Exclusion changes that resolving a notification makes, recorded for the actor when one is given. False
    // when the audit records could not be stored: the change is then undone.
    virtual bool markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                           const AuditActor* actor) = 0;
    // Binds every listed exclusion to every listed rule family.
    virtual bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds,
                                             const std::vector<int>& ruleFamilyIds, const AuditActor* actor) = 0;
    virtual bool deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const AuditActor* actor) = 0;
};

}  // namespace da
