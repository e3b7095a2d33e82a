/*
 * Carries one detection from the database readers to their callers as a plain value.
 * AlarmDetailsDataAccess::getAlarm starts from a default Alarm, lets one reader fill the head
 * columns, merges in the user's details, lets a second reader fill the tail columns and returns
 * the result by value. Numbers, flags, UUIDs and times have initializers here, so a field that no
 * reader sets stays zero, false or nil instead of indeterminate. Optional members keep an absent
 * value apart from a real zero or empty text.
 */
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/system/OsFamily.h"
#include "db/access/ConsoleSyncRecords.h"
#include "db/access/EventSummary.h"
#include "db/access/LocalizedName.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// The cloud identity of the rule that raised a detection; a nil UUID is an absent part.
struct AlarmRuleCloudId
{
    // The braces zero all 16 bytes, so is_nil() holds until a value is set. Test each part on its
    // own, since one can be absent without the other.
    boost::uuids::uuid definitionUuid{};
    boost::uuids::uuid ruleUuid{};
};

// One detection as the detection page shows it: the detection, its rule, module, process, child
// process, computer, network data and the event that raised it. Times are broken-down UTC; a year field
// of 0 is unset.
struct Alarm
{
    using Sha1Digest = std::array<std::uint8_t, 20>;
    using Sha256Digest = std::array<std::uint8_t, 32>;

    boost::uuids::uuid uuid{};
    std::int32_t id = 0;
    std::int32_t type = 0;
    std::int32_t userType = 0;
    std::int32_t count = 0;
    std::int32_t priority = 0;
    std::int32_t severity = 0;
    std::int32_t severityScore = 0;
    // std::tm counts years from 1900, so a date in 2024 holds 124, and the unset year 0 would
    // print as 1900 if it were formatted without a check.
    std::tm creationTime{};
    std::tm triggerTime{};
    std::int32_t taskId = 0;
    std::string taskName;
    bool resolved = false;
    std::int32_t resolutionType = 0;
    // An empty optional means no value is known, which is not the same as a stored 0. Check it
    // before reading.
    std::optional<std::int32_t> moduleRpReputation;
    std::optional<std::int32_t> moduleRpPopularity;
    std::int32_t moduleRpAge = 0;
    std::optional<std::uint32_t> foreskScore;
    std::int32_t ruleId = 0;
    // The family the rule version belongs to; kept for the alarm's handlers, not part of the JSON form.
    std::int32_t ruleFamilyId = 0;
    boost::uuids::uuid ruleUuid{};
    std::string ruleName;
    std::int32_t ruleStatus = 0;
    AlarmRuleCloudId ruleCloudId;
    std::int64_t moduleId = 0;
    std::string moduleName;
    std::int32_t moduleSeenOn = 0;
    // Unlike creationTime, absence is shown here by the empty optional, so test the optional
    // rather than the year.
    std::optional<std::tm> moduleFirstSeenLocally;
    std::optional<std::tm> moduleLastExecutedLocally;
    std::int32_t moduleStatus = 0;
    bool isInspected = false;
    std::int64_t processId = 0;
    std::int64_t processModuleId = 0;
    boost::uuids::uuid processUuid{};
    std::int32_t systemProcessId = 0;
    std::string processName;
    std::string processCommandLine;
    std::optional<std::uint32_t> processIntegrityLevel;
    std::string processPath;
    // Filled in two steps: the head columns supply the user id, then getAlarm replaces the whole
    // struct if the user lookup finds a row.
    ExtendedUserInfo userInfo;
    // A copy of userInfo.userName that getAlarm takes after the user lookup. A later change to
    // userInfo does not reach it.
    std::string processUser;
    std::int32_t computerId = 0;
    boost::uuids::uuid computerUuid{};
    std::string computerName;
    std::string computerParentGroupName;
    std::tm computerLastConnected{};
    std::tm computerLastEvent{};
    bool supportsNetworkIsolation = false;
    std::string computerAgentVersion;
    machine_data::OsFamily computerOsFamily = machine_data::OsFamily::Any;
    std::string computerOs;
    std::int32_t computerStatus = 0;
    bool isComputerIsolated = false;
    std::int32_t computerStatusScore = 0;
    std::int32_t threatType = 0;
    std::string threatTypeStr;
    std::string threatName;
    // Raw digest bytes, not text: 20 bytes become 40 hexadecimal characters, and the 32 of SHA-256
    // become 64.
    std::optional<Sha1Digest> moduleSha1;
    std::optional<Sha256Digest> moduleSha256;
    std::string threatUri;
    std::int64_t parentProcessId = 0;
    std::string parentProcessPath;
    std::int64_t childId = 0;
    // The child process's UUID; the detail reader leaves it nil, and the JSON form has no key for it.
    boost::uuids::uuid childUuid{};
    std::int32_t childSystemProcessId = 0;
    std::string childName;
    std::string childPath;
    std::string childUser;
    std::string childCommandLine;
    std::int64_t childModuleId = 0;
    std::string childModuleName;
    std::optional<Sha1Digest> childModuleSha1;
    std::optional<Sha256Digest> childModuleSha256;
    std::optional<std::string> childModuleProcessSignerName;
    std::optional<std::int32_t> childModuleProcessSignType;
    std::optional<std::string> childModuleFileDescription;
    std::optional<std::int32_t> childModuleCloudVqReputation;
    std::optional<std::int32_t> childModuleCloudVqPopularity;
    bool blocked = false;
    std::int32_t trigger = 0;
    std::int32_t handled = 0;
    bool actionDeferred = false;
    std::string description;
    std::string maliciousCauses;
    std::string benignCauses;
    std::string recommendedActions;
    std::optional<std::string> category;
    EventSummary event;
    std::optional<std::string> moduleSigner;
    std::optional<std::int32_t> moduleSignatureType;
    bool isModulePe = false;
    bool isModuleMacho = false;
    bool isModuleElf = false;
    std::optional<std::string> fileDescription;
    std::optional<std::int32_t> historicalCloudVqReputation;
    std::optional<std::int32_t> historicalCloudVqPopularity;
    std::uint16_t ipProtocolNumber = 0;
    std::uint32_t firewallFlags = 0;
    std::string srcIp;
    std::uint16_t srcPort = 0;
    std::string dstIp;
    // Wider than srcPort. Narrowing it to 16 bits would drop the upper part, turning 65616 into
    // 80.
    std::uint32_t dstPort = 0;
    std::string blockedUrl;
    std::string referer;
    std::optional<std::string> srcMac;
    std::optional<std::string> dstMac;
    std::optional<std::string> arpMac;
    std::optional<std::string> alarmHistory;
    std::string alarmDescription;
    std::optional<std::uint32_t> scannerId;
    bool isGlobal = false;
    bool isSilent = false;
    std::vector<MitreField> mitreFields;
    // Three states: unknown, false and true. Using the optional itself as a condition tests only
    // whether a value is present, so dereference it for the answer.
    std::optional<bool> blockedHash;
    std::int32_t executedRuleActions = 0;
    std::optional<std::int32_t> signatureTypeOnAlarm;
    std::optional<std::string> signerNameOnAlarm;
    std::vector<LocalizedName> tags;
    std::int32_t resolveTaskId = 0;
    std::string changedBy;
    bool isPrimary = false;
    std::int32_t primaryId = 0;
    // This count and resolvedOccurrences are unsigned, so compare them before subtracting: 2 minus
    // 3 would give 4294967295.
    std::uint32_t occurrenceCount = 0;
    std::uint32_t resolvedOccurrences = 0;
    bool isModuleInPerformanceExcludedDirectory = false;
    std::optional<std::uint32_t> riskScoreIncreaseForProcess;
    std::optional<std::uint32_t> riskScoreIncreaseForParentProcess;
};

}  // namespace da
