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
// rules are those of IDataAccess.
class INotificationsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~INotificationsData() = default;

    // Notifications, incidents and diagnostic tasks.
    // A new active notification; additionalInfo (UTF-8) is stored cut to 256 UTF-16 units.
    virtual bool newNotification(NotificationType type, std::int64_t objectId, std::int64_t secondaryObjectId,
                                 std::int64_t tertiaryObjectId, const std::string& additionalInfo,
                                 const std::optional<time_point>& expiration) = 0;
    // Refreshes the stored notifications of the type: setFragment and whereFragment (", ..." and "AND ...")
    // extend the statement; binder binds their parameters from the index it is given.
    virtual bool updateNotification(NotificationType type, std::string_view setFragment, std::string_view whereFragment,
                                    const std::function<void(dbc::PreparedStatement*, int)>& binder) = 0;
    virtual bool insertUpdateFullDbNotification(bool confirmed) = 0;
    // The active, accepted, rejected and "dontShow" notifications in ascending id order; appends.
    virtual bool getCurrentNotifications(std::vector<NotificationInfo>* out) = 0;
    // Stores the state on the notifications, with one audit record each when an actor is given.
    virtual bool resolveNotifications(const std::vector<int>& ids, NotificationState state,
                                      const AuditActor* actor) = 0;
    virtual bool resolveNotificationsForDeletedExclusions() = 0;
    // The id of the stored description of that content, created with its translations when missing.
    virtual bool getNotificationDescriptionId(NotificationType type, std::int64_t objectId,
                                              std::int64_t secondaryObjectId, const std::string& additionalInfo,
                                              int* descriptionId) = 0;
    virtual bool getExpiredActiveNotificationIds(std::vector<int>* ids) = 0;
    // The active notifications visible through the access groups (server-wide ones and detection mutes
    // of computers in those groups); true without touching count when the list is empty.
    virtual bool getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds,
                                                          std::int64_t* count) = 0;
    // The public ids of the announcements the user closed; appends.
    virtual bool getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user,
                                        std::vector<boost::uuids::uuid>* closed) = 0;
    virtual bool markAnnouncementAsClosed(const Announcement& announcement) = 0;
    // Forgets the closed records of announcements no longer in the list (all of them for an empty list).
    virtual bool purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds) = 0;
    // Gives every notification its description in every language, after the translations were rewritten.
    virtual bool updateNotificationsDescriptions() = 0;
    // Exclusion changes that resolving a notification makes, recorded for the actor when one is given.
    virtual bool markExclusionsWithEnabled(const std::vector<std::int64_t>& ids, bool enabled,
                                           const AuditActor* actor) = 0;
    // Binds every listed exclusion to every listed rule family.
    virtual bool updateExclusionsIdsForRules(const std::vector<int>& exclusionIds,
                                             const std::vector<int>& ruleFamilyIds, const AuditActor* actor) = 0;
    virtual bool deleteExclusionFromRule(int exclusionId, int ruleFamilyId, const AuditActor* actor) = 0;
};

}  // namespace da
