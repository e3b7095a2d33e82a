#pragma once

// The plain value records that travel through the console connector.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "common/vocabulary/rights/UserAuthorizationInfo.h"

namespace taliso
{

using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;
using NodeUuid = utils::uuidtags::TypedUuid<utils::uuidtags::NodeTag>;

// Console group location types.
enum class GroupLocationType : std::int32_t
{
    None = 0,
    MspRoot = 1,
    MspManager = 2,
    MspCompany = 3,
    MspCustomer = 4,
    MspShared = 5,
    Site = 6,
    Company = 7,
};

struct Group
{
    std::u16string name;
    boost::uuids::uuid uuid{};
    boost::uuids::uuid parentUuid{};
    GroupLocationType locationType = GroupLocationType::None;
    boost::uuids::uuid tenantUuid{};  // filled by the cloud connector only

    bool operator==(const Group&) const = default;
};

struct Machine
{
    std::u16string name;
    std::u16string description;
    boost::uuids::uuid uuid{};
    boost::uuids::uuid staticGroupUuid{};
    std::vector<std::string> tags;

    bool operator==(const Machine&) const = default;
};

struct DevicesInventory
{
    std::vector<Group> groups;
    std::vector<Machine> machines;

    bool operator==(const DevicesInventory&) const = default;
};

// One change of a computer's alert state; the last five fields are console resource ids.
struct Alert
{
    std::int64_t changeSequenceNumber = 0;
    boost::uuids::uuid computerUuid{};
    std::int32_t severity = 0;
    utils::TimePoint occurred{};
    std::int32_t product = 0;
    std::int32_t subProduct = 0;
    std::int32_t functionalityStatus = 0;
    std::int32_t problem = 0;
    std::int32_t problemDetail = 0;

    bool operator==(const Alert&) const = default;
};

struct UserUuidNamePair
{
    UserUuid uuid;
    std::string name;

    bool operator==(const UserUuidNamePair&) const = default;
};

enum class DyvaultAnalysisState : std::int32_t
{
    Undetermined = 0,
    Analysing = 1,
    Finished = 2,
    Failed = 3,
    Reanalysing = 4,
};

// One sandbox analysis state of a file.
struct DyvaultInfo
{
    std::string fileHash;  // SHA-1 or SHA-256, hexadecimal
    DyvaultAnalysisState state = DyvaultAnalysisState::Undetermined;
    utils::TimePoint occurred{};
    std::int64_t changeSequenceNumber = 0;
    std::optional<utils::TimePoint> analysisTime;
    std::optional<std::int32_t> score;
    std::optional<std::string> analysisKey;

    bool operator==(const DyvaultInfo&) const = default;
};

// Directory details of one computer user.
struct AdExtendedUserInfo
{
    std::string userName;
    std::optional<std::string> fullName;
    std::optional<std::string> email;
    std::optional<std::string> phone;
    std::optional<std::string> department;

    bool operator==(const AdExtendedUserInfo&) const = default;
};

struct ServerTaskInfo
{
    boost::uuids::uuid uuid{};
    std::string name;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t third = 0;

    bool operator==(const ServerTaskInfo&) const = default;
};

struct ProbelogLogInfo
{
    std::int64_t changeSequenceNumber = 0;  // the log id
    utils::TimePoint created{};

    bool operator==(const ProbelogLogInfo&) const = default;
};

// The console's view of one detection.
struct MendrixToVqDetectionEventState
{
    boost::uuids::uuid detectionUuid{};
    bool muted = false;
    UserUuid changedBy;

    bool operator==(const MendrixToVqDetectionEventState&) const = default;
};

// This server's view of one detection, sent to the console.
struct VqToMendrixDetectionEventState
{
    boost::uuids::uuid eventUuid{};
    bool muted = false;
    std::int32_t score = 0;  // 0..100
    boost::uuids::uuid sourceUuid{};
    std::int64_t sourceProductId = 0;
    UserUuid userUuid;

    bool operator==(const VqToMendrixDetectionEventState&) const = default;
};

struct BasicUserInfo
{
    std::string name;
    UserUuid uuid;
    utils::Ticks duration{};
    std::optional<std::string> deviceToken;

    bool operator==(const BasicUserInfo&) const = default;
};

// An incident exported to the console, with what its links are built from.
struct Incident
{
    std::int64_t id = 0;
    std::string name;
    std::string description;
    std::string author;
    std::vector<boost::uuids::uuid> computers;
    std::int32_t severity = 0;
    utils::TimePoint occurred{};
    boost::uuids::uuid staticGroupUuid{};

    bool operator==(const Incident&) const = default;
};

}  // namespace taliso
