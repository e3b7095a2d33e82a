#pragma once

// Rows that the management console synchronisation reads from and writes to the database. The console's
// own record forms live with the connector; these are the database's side of them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{

// An open incident not yet told to the console.
struct ConsoleIncident
{
    std::int32_t id = 0;
    std::string name;
    std::string description;
    std::string author;
    std::int32_t severity = 0;
    utils::TimePoint occurred{};
    boost::uuids::uuid uuid{};  // nil when the incident has none
};

// Directory details of one user; userSsid names the user.
struct ExtendedUserInfo
{
    std::int32_t userId = 0;
    std::string userSsid;
    std::string userName;
    std::optional<std::string> description;
    std::optional<std::string> realName;
    std::optional<std::string> jobPosition;
    std::optional<std::string> orgPosition;
};

// The console's sandbox analysis state of one file.
struct DyvaultRecord
{
    std::string fileHash;  // hexadecimal SHA-1 or SHA-256
    std::int32_t state = 0;
    utils::TimePoint occurred{};
    std::optional<utils::TimePoint> analyzed;
    std::optional<std::int64_t> score;
    std::optional<std::string> analysisKey;
};

// One alarm as the console's alarm log message carries it.
struct AlarmReportRow
{
    std::int32_t alarmId = 0;
    std::int32_t severityScore = 0;
    utils::TimePoint occurred{};
    std::string ruleName;
    boost::uuids::uuid alarmUuid{};
    boost::uuids::uuid computerUuid{};
    utils::UniqueModuleIdentifier moduleIdentifier;
    std::string processName;
    std::string userName;
    std::int64_t computerSeverityScore = 0;
    std::string triggerEvent;
    std::string operation;
    std::string commandLine;
};

// This server's resolution state of one detection, as the console is told it.
struct DetectionResolutionState
{
    boost::uuids::uuid eventUuid{};
    bool muted = false;
    std::int32_t score = 0;
    boost::uuids::uuid sourceUuid{};
    std::int64_t sourceProductId = 0;
    boost::uuids::uuid userUuid{};
};

// The console's mute decision on one detection, kept until it is merged into the alarms.
struct PendingDetectionState
{
    boost::uuids::uuid detectionUuid{};
    bool muted = false;
    boost::uuids::uuid userUuid{};
};

struct ConsoleUserName
{
    boost::uuids::uuid uuid{};
    std::string name;
};

// A console alert of a computer the server knows, by the computer's database id.
struct ConsoleAlert
{
    std::int64_t changeSequenceNumber = 0;
    std::int32_t computerId = 0;
    std::int32_t severity = 0;
    utils::TimePoint occurred{};
    std::int32_t problem = 0;
    std::int32_t problemDetail = 0;
    std::int32_t functionalityStatus = 0;
    std::int32_t product = 0;
    std::int32_t subProduct = 0;
};

// A computer's tag compared with a point in time.
struct MachineTagState
{
    enum State : std::int32_t
    {
        Unchanged = 0,  // attached, and not changed since
        Attached = 1,   // attached since
        Detached = 2,   // detached since
    };

    std::string tag;
    std::int32_t state = Unchanged;

    bool operator==(const MachineTagState&) const = default;
};

}  // namespace da
