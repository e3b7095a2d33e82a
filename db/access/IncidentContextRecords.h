#pragma once

// The records of an incident's modules, processes and detections as the database gives them for the
// context of a cloud incident.

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/KelvoProcessIdentifier.h"

namespace kelvo_incidents
{

// One executable module as the database knows it; calendar times are UTC.
struct ModuleContext
{
    utils::UniqueModuleIdentifier identifier;
    std::int64_t moduleId = 0;
    std::string name;
    std::optional<std::int32_t> reputation;
    std::optional<std::int32_t> signType;
    std::optional<std::int32_t> whitelistType;
    std::optional<std::string> signerName;
    std::optional<std::string> internalFileName;
    std::optional<std::string> companyName;
    std::optional<std::string> productName;
    std::optional<std::string> fileVersion;
    std::optional<std::uint64_t> sizeInBytes;
    std::optional<std::string> productVersion;
    std::optional<std::string> packerName;
    std::optional<std::string> sfxName;
    bool markedAsSafe = false;
    std::optional<std::tm> lastNearMissReport;
    std::optional<std::string> originalFileName;
    std::optional<bool> blocked;
    std::optional<std::int32_t> popularity;
    std::optional<std::string> description;
    std::optional<std::tm> firstSeen;
    std::optional<std::string> path;
    std::unordered_set<std::string> knownNames;
};

// The parent or dropper of a process.
struct RelatedProcess
{
    std::int32_t pid = 0;
    boost::uuids::uuid processUuid{};
    std::string name;
};

// One process as the database knows it; times are 100-ns ticks since 1970 UTC.
struct ProcessContext
{
    da::KelvoProcessIdentifier identifier;
    std::int64_t processId = 0;
    utils::UniqueModuleIdentifier moduleIdentifier;
    std::string commandLine;
    std::string user;
    std::int32_t pid = 0;
    std::int64_t timeStarted = 0;
    std::optional<std::int64_t> timeEnded;
    std::string name;
    std::string path;
    bool compromised = false;
    std::string shortcut;
    std::int32_t integrityLevel = 0;
    std::optional<RelatedProcess> parent;
    std::optional<RelatedProcess> dropper;
    std::optional<ModuleContext> module;
    std::vector<ModuleContext> loadedLibraries;
};

struct MacAddressValue
{
    std::uint64_t value = 0;
    bool eui64 = false;
};

// The kind-specific columns of a detection; which kind reads which is the indicator message's business.
struct IndicatorDetailsContext
{
    // The malware type, the firewall event id or the blocked-address status.
    std::optional<std::int32_t> kindNumber;
    std::optional<std::string> threatName;
    std::uint32_t ruleId = 0;
    std::optional<std::array<std::uint8_t, 16>> ruleGuid;
    std::optional<std::string> ruleName;
    std::optional<std::string> ruleCategory;
    std::optional<std::int32_t> processSignType;
    std::optional<std::uint32_t> reputationAge;
    std::optional<std::uint32_t> reputationValue;
    std::optional<std::uint32_t> reputationStatus;
    std::optional<std::int64_t> reputationVolume;
    std::optional<std::int32_t> trigger;
    std::optional<std::int32_t> scannerAction;
    bool actionDeferred = false;
    std::optional<std::uint32_t> scannerId;
    std::optional<std::uint32_t> scannerObjectType;
    std::optional<std::string> uri;
    std::optional<utils::UniqueModuleIdentifier> malwareModule;
    std::optional<std::string> url;
    std::optional<std::string> referrer;
    std::optional<std::uint16_t> protocol;
    // Also the address and port of a blocked address.
    std::optional<std::string> sourceAddress;
    std::optional<std::uint16_t> sourcePort;
    std::optional<std::string> destinationAddress;
    std::optional<std::uint16_t> destinationPort;
    std::optional<MacAddressValue> sourceMac;
    std::optional<MacAddressValue> destinationMac;
    std::optional<MacAddressValue> arpMac;
    std::optional<std::uint32_t> firewallFlags;
};

struct ProcessTreeNode
{
    boost::uuids::uuid processUuid{};
    std::optional<boost::uuids::uuid> parentProcessUuid;
    std::string name;
    std::int32_t pid = 0;
    std::int64_t timeStarted = 0;
};

// One detection of the incident; times are 100-ns ticks since 1970 UTC. The alarm type numbers the kinds:
// 1 rule, 2 malware on disk, 3 malware in memory, 4 exploit, 5 firewall, 6 HIPS, 7 blocked address,
// 8 crypto blocker.
struct IndicatorContext
{
    boost::uuids::uuid detectionUuid{};
    boost::uuids::uuid computerUuid{};
    std::int32_t severityScore = 0;
    std::int32_t alarmType = 0;
    std::int64_t occurred = 0;
    std::int64_t triggered = 0;
    std::string user;
    std::string userUpn;
    std::string userSid;
    std::uint32_t occurrences = 0;
    std::uint32_t triggerEventOpCode = 0;
    std::string triggerEventArgument;
    std::string triggerEventJson;
    std::string commandLine;
    std::vector<std::pair<std::string, std::string>> mitreTechniques;
    IndicatorDetailsContext details;
    std::optional<da::KelvoProcessIdentifier> targetProcess;
    std::optional<utils::UniqueModuleIdentifier> moduleIdentifier;
    std::optional<da::KelvoProcessIdentifier> processIdentifier;
    std::optional<std::string> firstRole;
    std::optional<std::string> secondRole;
    std::optional<std::int32_t> modulePopularity;
    std::optional<std::int32_t> moduleReputation;
    std::vector<ProcessTreeNode> processTree;
};

}  // namespace kelvo_incidents
