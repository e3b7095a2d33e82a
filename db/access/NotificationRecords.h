#pragma once

#include <cstdint>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/utils/TypedUuid.h"

namespace da
{

// The kinds of notification shown to administrators in the web console; stored as integers.
enum class NotificationType : std::int32_t
{
    automaticExclusion = 0,
    enableExclusionSuggestion = 1,
    repunetConnectivity = 2,
    purgeFailed = 3,
    fullDisk = 4,
    tooLargeEstimatedDbSize = 5,
    dbSettingOn = 6,
    automaticEventFilter = 7,
    fullDatabase = 8,
    detectionsMute = 9,
    rulesExclusionsUpdate = 10,
    warnOpenSslLowSecurityLevel = 11,
    warnOpenSslWeakSha1CertificateSignature = 12,
    deprecatedDbVersion = 13,
    unknown = 14,
};

// Where a notification stands; stored as integers. defaultResolve is a request value only: it asks for
// the usual resolution of the notification's type and is never stored.
enum class NotificationState : std::int32_t
{
    active = 0,
    accepted = 1,
    rejected = 2,
    resolved = 3,
    dontShow = 4,
    defaultResolve = 5,
    autoResolved = 6,
    unknown = 7,
};

}  // namespace da

namespace da
{

// One stored notification as read back; additionalInfo is UTF-8.
struct NotificationInfo
{
    std::int32_t id = 0;
    NotificationType type = NotificationType::unknown;
    std::int64_t objectId = 0;
    std::int64_t secondaryObjectId = 0;
    std::int64_t tertiaryObjectId = 0;
    std::string additionalInfo;
    NotificationState state = NotificationState::unknown;
};

// A console user's record that an announcement of the cloud service was closed.
struct Announcement
{
    utils::uuidtags::TypedUuid<utils::uuidtags::UserTag> userUuid;
    boost::uuids::uuid publicId{};
};

}  // namespace da
