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

// A MAC address as the console takes it.
struct MacAddressInfo
{
    std::uint64_t value = 0;
    bool eui64 = false;
};

// An incident rule an alarm triggered: the rule and the UUID standing for its version.
struct IncidentRuleRef
{
    boost::uuids::uuid ruleUuid{};
    boost::uuids::uuid ruleVersionUuid{};
};

// What a rule detection adds for the console.
struct RuleDetectionInfo
{
    boost::uuids::uuid ruleUuid{};
    boost::uuids::uuid ruleVersionUuid{};
    boost::uuids::uuid eventUuid{};
    std::optional<std::int32_t> moduleAge;
    std::optional<std::int32_t> modulePopularity;
    std::optional<std::int32_t> moduleReputation;
    std::optional<std::int32_t> signatureType;
    bool isSilent = false;
    std::int32_t executedActions = 0;
};

// What a detection of the endpoint's own scanners and filters adds for the console.
struct EndpointDetectionInfo
{
    std::optional<std::uint32_t> threatType;
    std::optional<std::string> threatName;
    std::optional<std::int32_t> executedAction;
    bool wasBlocked = false;
    bool wasActionDeferred = false;
    std::optional<std::string> uri;
    std::optional<std::int32_t> detectionTrigger;
    std::optional<std::int32_t> scannerId;
    std::optional<boost::uuids::uuid> targetProcessUuid;
    std::optional<std::string> blockedUrl;
    std::optional<std::string> referer;
    std::optional<std::string> sourceAddress;
    std::optional<std::uint16_t> sourcePort;
    std::optional<std::string> destinationAddress;
    std::optional<std::uint16_t> destinationPort;
    std::optional<MacAddressInfo> sourceMac;
    std::optional<MacAddressInfo> destinationMac;
    std::optional<MacAddressInfo> arpMac;
    std::optional<std::uint32_t> firewallFlags;
};

// The detection-type specific part of a reported alarm; the rule part only for rule detections (type 1),
// the endpoint part only for the other known types.
struct ExtendedDetectionInfo
{
    std::int32_t detectionType = 0;
    boost::uuids::uuid moduleUuid{};
    boost::uuids::uuid processUuid{};
    boost::uuids::uuid groupUuid{};
    bool wasAutoResolved = false;
    std::vector<IncidentRuleRef> incidentRules;
    std::optional<RuleDetectionInfo> ruleDetection;
    std::optional<EndpointDetectionInfo> endpointDetection;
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
    // Only in the extended batch, where every alarm has it.
    std::optional<ExtendedDetectionInfo> extended;
};

// A batch of alarms for the console; lastReadId is the id of the last row read (0 without rows), which
// can lie past the last alarm given when rows without an alarm UUID were left out.
struct AlarmReportBatch
{
    std::vector<AlarmReportRow> alarms;
    std::int32_t lastReadId = 0;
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

// A batch of resolution states, with the id of the last row read (0 without rows) as in AlarmReportBatch.
struct DetectionResolutionBatch
{
    std::vector<DetectionResolutionState> states;
    std::int64_t lastReadId = 0;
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
