/*
 * Turns the current row of an alarm query into an Alarm. The head function reads columns 0 to 105
 * and the tail function 106 to 125, both by fixed position, so the select list and these numbers
 * must change together. Neither moves to another row, and they share nothing but the row and the
 * alarm they fill. Some fields are derived on the way: severities from scores, paths through the
 * caller's renderer, and the signer of a Mach-O module from its certificate names.
 */
#include "db/access/AlarmRecordReader.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/utils/MacAddressText.h"
#include "common/utils/TextConversion.h"
#include "db/ResultSet.h"
#include "db/access/DigestColumn.h"
#include "db/access/LocalizedName.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

namespace
{

// PE, Mach-O and ELF bits of the module's kind column.
constexpr std::int32_t kPeModule = 0x100;
// Each format has a bit of its own and is tested separately, so other bits in the column do not
// disturb the test.
constexpr std::int32_t kMachoModule = 0x200;
constexpr std::int32_t kElfModule = 0x400;
// Cut out of a certificate name before the name is shown as the signer.
constexpr std::string_view kDeveloperIdPrefix = "Developer ID Application:";

// A null column gives a nil UUID, so the caller cannot tell the two apart.
boost::uuids::uuid uuidAt(dbc::ResultSet& rows, std::uint32_t column)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(column))
        rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

// The text is expected in the column right after its kind: kindColumn 28 reads 28 and 29. The
// renderer is called for an empty text too, so the result need not be empty.
std::string pathAt(dbc::ResultSet& rows, std::uint32_t kindColumn, const AlarmPathRenderer& renderPath)
{
    const auto kind = static_cast<std::uint32_t>(rows.getInt32(kindColumn));
    std::string path = rows.getString(kindColumn + 1);
    // Undecodable text is dropped rather than shown half-converted: the location prefix alone remains.
    if (!utils::isValidUtf8(path))
        path.clear();
    return renderPath(kind, path);
}

// For columns where null and empty text mean the same to the caller.
std::string stringOrEmpty(dbc::ResultSet& rows, std::uint32_t column)
{
    return dbc::getOptionalString(rows, column).value_or(std::string());
}

}  // namespace

// Alarms and computers both go through this mapping, so equal scores give equal severities.
std::int32_t scoreToSeverity(std::int32_t score) noexcept
{
    return severityClassOfScore(score);
}

// Looks for the first certificate name that contains the signer's name, and falls back to the
// signer's name when none does. With the signer "Acme" and the names "Root" and "Acme Ltd", the
// answer is "Acme Ltd". The comparison is case-sensitive, and the order of the certificates
// decides between several matches.
std::string chooseMachoSigner(const std::string& signerName, const std::array<std::string, 5>& certificateNames)
{
    // An empty text is contained in every string, so the loop would accept the first name and cut
    // its prefix; here that name is returned unchanged, even if it is empty itself.
    if (signerName.empty())
        return certificateNames.front();
    for (const std::string& name : certificateNames)
    {
        if (name.find(signerName) == std::string::npos)
            continue;
        std::string chosen = name;
        if (const auto prefix = chosen.find(kDeveloperIdPrefix); prefix != std::string::npos)
            chosen.erase(prefix, kDeveloperIdPrefix.size());
        return chosen;
    }
    return signerName;
}

// The alarm should come in fresh: several fields are assigned only when their columns have a
// value, and would otherwise keep what a previous row left in them.
void readAlarmHeadColumns(dbc::ResultSet& rows, Alarm& alarm, const AlarmPathRenderer& renderPath)
{
    alarm.uuid = uuidAt(rows, 0);
    alarm.id = rows.getInt32(1);
    alarm.type = rows.getInt32(2);
    alarm.userType = rows.getInt32(3);
    alarm.priority = rows.getInt32(4);
    alarm.severityScore = rows.getInt32(5);
    // Derived from the score just read, so it has to follow that line.
    alarm.severity = scoreToSeverity(alarm.severityScore);
    alarm.resolved = rows.getBool(6);
    alarm.resolutionType = rows.getInt32(7);
    alarm.ruleId = rows.getInt32(8);
    alarm.ruleFamilyId = rows.getInt32(9);
    alarm.ruleUuid = uuidAt(rows, 10);
    alarm.ruleName = rows.getString(11);
    alarm.ruleCloudId.ruleUuid = uuidAt(rows, 12);
    alarm.ruleCloudId.definitionUuid = uuidAt(rows, 13);
    alarm.creationTime = rows.getDateTime(14);
    alarm.triggerTime = rows.getDateTime(15);
    alarm.moduleId = rows.getInt64(16);
    alarm.moduleName = rows.getString(17);
    alarm.moduleSeenOn = rows.getInt32(18);
    // Unlike the two alarm times above, these may be unset, for example for a module not yet seen
    // to run.
    alarm.moduleFirstSeenLocally = da::getOptionalDateTime(rows, 19);
    alarm.moduleLastExecutedLocally = da::getOptionalDateTime(rows, 20);
    alarm.moduleStatus = rows.getInt32(21);
    // Not part of the row; it is set to a fixed value here, as are processUuid and childUuid
    // further down.
    alarm.isInspected = false;
    alarm.processId = rows.getInt64(22);
    alarm.processModuleId = rows.getInt64(23);
    alarm.processUuid = boost::uuids::uuid{};
    alarm.systemProcessId = rows.getInt32(24);
    alarm.childSystemProcessId = rows.getInt32(25);
    alarm.processName = rows.getString(26);
    alarm.processIntegrityLevel = da::getOptionalUInt32(rows, 27);
    // Each path uses up two columns, its kind and its text, which is why the indices go 28, 30, 32
    // and then 34.
    alarm.processPath = pathAt(rows, 28, renderPath);
    alarm.childPath = pathAt(rows, 30, renderPath);
    alarm.parentProcessPath = pathAt(rows, 32, renderPath);
    alarm.userInfo.userId = rows.getInt32(34);
    alarm.childUser = rows.getString(35);
    alarm.computerId = rows.getInt32(36);
    alarm.computerUuid = uuidAt(rows, 37);
    alarm.computerName = rows.getString(38);
    alarm.computerParentGroupName = rows.getString(39);
    alarm.computerLastConnected = rows.getDateTime(40);
    alarm.computerLastEvent = rows.getDateTime(41);
    alarm.supportsNetworkIsolation = rows.getBool(42);
    alarm.computerAgentVersion = rows.getString(43);
    // An unknown family is shown as -1, outside the named families.
    alarm.computerOsFamily = rows.isNull(44) ? static_cast<machine_data::OsFamily>(-1)
                                             : static_cast<machine_data::OsFamily>(rows.getUInt32(44));
    alarm.computerOs = rows.getString(45);
    alarm.computerStatusScore = rows.getInt32(46);
    alarm.computerStatus = scoreToSeverity(alarm.computerStatusScore);
    alarm.isComputerIsolated = rows.getBool(47);
    alarm.threatType = rows.getInt32(48);
    alarm.threatName = rows.getString(49);
    // True means that the module has no digests. The two digest columns are then not read and the
    // fields stay as they were.
    const bool moduleDigestsMissing = rows.getBool(50);
    alarm.isModuleInPerformanceExcludedDirectory = rows.getBool(51);
    if (!moduleDigestsMissing)
    {
        alarm.moduleSha1 = da::readDigestColumn<20>(rows, 52);
        alarm.moduleSha256 = da::readDigestColumn<32>(rows, 53);
    }
    alarm.threatUri = rows.getString(54);
    alarm.parentProcessId = rows.getInt64(55);
    alarm.childId = rows.getInt64(56);
    alarm.childUuid = boost::uuids::uuid{};
    alarm.childName = rows.getString(57);
    alarm.blocked = rows.getBool(58);
    alarm.trigger = rows.getInt32(59);
    alarm.handled = rows.getInt32(60);
    alarm.actionDeferred = rows.getBool(61);
    // Protocol and ports are read as 32-bit numbers and narrowed to 16 bits; values from 0 to
    // 65535 come through unchanged.
    alarm.ipProtocolNumber = static_cast<std::uint16_t>(rows.getInt32(62));
    // The cast keeps the bit pattern, so a set top bit, which reads as a negative number, stays a
    // flag.
    alarm.firewallFlags = static_cast<std::uint32_t>(rows.getInt32(63));
    alarm.srcIp = rows.getString(64);
    alarm.srcPort = static_cast<std::uint16_t>(rows.getInt32(65));
    alarm.dstIp = rows.getString(66);
    alarm.dstPort = static_cast<std::uint16_t>(rows.getInt32(67));
    alarm.blockedUrl = rows.getString(68);
    alarm.referer = rows.getString(69);
    alarm.ruleStatus = rows.getInt32(70);
    alarm.moduleRpReputation = da::getOptionalInt32(rows, 71);
    alarm.moduleRpPopularity = da::getOptionalInt32(rows, 72);
    alarm.moduleRpAge = rows.getInt32(73);
    alarm.foreskScore = da::getOptionalUInt32(rows, 74);
    alarm.category = dbc::getOptionalString(rows, 75);
    alarm.event.id = rows.getInt64(76);
    alarm.moduleSigner = dbc::getOptionalString(rows, 77);
    alarm.moduleSignatureType = da::getOptionalInt32(rows, 78);
    // One column feeds three flags: 0x200 sets only isModuleMacho, while a value with none of the
    // three bits leaves them all false.
    const std::int32_t moduleKind = rows.getInt32(79);
    alarm.isModulePe = (moduleKind & kPeModule) != 0;
    alarm.isModuleMacho = (moduleKind & kMachoModule) != 0;
    alarm.isModuleElf = (moduleKind & kElfModule) != 0;
    // The meaning of column 81 depends on the format: the signer's name for Mach-O, the file
    // description for PE. A Mach-O module has its description in column 80, and any other format
    // gets none here.
    if (alarm.isModuleMacho)
    {
        std::array<std::string, 5> certificateNames;
        // The five certificate names lie in columns 82 to 86, and their order matters to the
        // choice of the signer.
        for (std::uint32_t i = 0; i < certificateNames.size(); ++i)
            certificateNames[i] = stringOrEmpty(rows, 82 + i);
        // Replaces the signer read from column 77, so this has to stay after that read.
        alarm.moduleSigner = chooseMachoSigner(stringOrEmpty(rows, 81), certificateNames);
        alarm.fileDescription = dbc::getOptionalString(rows, 80);
    }
    else if (alarm.isModulePe)
    {
        alarm.fileDescription = dbc::getOptionalString(rows, 81);
    }
    alarm.historicalCloudVqReputation = da::getOptionalInt32(rows, 87);
    alarm.historicalCloudVqPopularity = da::getOptionalInt32(rows, 88);
    alarm.childModuleId = rows.getInt64(89);
    alarm.childModuleName = rows.getString(90);
    // The flag works as the one in column 50 does, here for the child's module: true means there
    // are no digests to read.
    if (!rows.getBool(91))
    {
        alarm.childModuleSha1 = da::readDigestColumn<20>(rows, 92);
        alarm.childModuleSha256 = da::readDigestColumn<32>(rows, 93);
    }
    alarm.childModuleProcessSignerName = dbc::getOptionalString(rows, 94);
    alarm.childModuleProcessSignType = da::getOptionalInt32(rows, 95);
    alarm.childModuleFileDescription = dbc::getOptionalString(rows, 96);
    alarm.childModuleCloudVqReputation = da::getOptionalInt32(rows, 97);
    alarm.childModuleCloudVqPopularity = da::getOptionalInt32(rows, 98);
    alarm.taskId = rows.getInt32(99);
    alarm.taskName = rows.getString(100);
    alarm.resolveTaskId = rows.getInt32(101);
    // A null address leaves the text as it is, so that it is not shown as an address made of
    // zeros.
    if (!rows.isNull(102))
        alarm.srcMac = utils::formatMacAddress(rows.getUInt64(102), false);
    if (!rows.isNull(103))
        alarm.dstMac = utils::formatMacAddress(rows.getUInt64(103), false);
    // Needs both columns, as the second one decides how the address is formatted; with either of
    // them null no ARP address is set.
    if (!rows.isNull(104) && !rows.isNull(105))
        alarm.arpMac = utils::formatMacAddress(rows.getUInt64(104), rows.getInt32(105) != 0);
}

// Continues at column 106, directly behind the head, and has to be given the same row and the same
// alarm.
void readAlarmTailColumns(dbc::ResultSet& rows, Alarm& alarm)
{
    alarm.alarmDescription = rows.getString(106);
    alarm.isPrimary = rows.getBool(107);
    alarm.primaryId = rows.getInt32(108);
    alarm.occurrenceCount = static_cast<std::uint32_t>(rows.getInt32(109));
    alarm.resolvedOccurrences = static_cast<std::uint32_t>(rows.getInt32(110));
    // Null clears the field explicitly, so that no value from before survives. A present id is
    // read as 64 bits and kept as 32.
    if (rows.isNull(111))
        alarm.scannerId.reset();
    else
        alarm.scannerId = static_cast<std::uint32_t>(rows.getUInt64(111));
    alarm.isGlobal = rows.getBool(112);
    alarm.isSilent = rows.getBool(113);
    // Three states are kept apart: null means not known, 0 means false and any other number means
    // true.
    if (rows.isNull(114))
        alarm.blockedHash.reset();
    else
        alarm.blockedHash = rows.getInt32(114) != 0;
    alarm.executedRuleActions = rows.getInt32(115);
    alarm.signatureTypeOnAlarm = da::getOptionalInt32(rows, 116);
    alarm.signerNameOnAlarm = dbc::getOptionalString(rows, 117);
    alarm.changedBy = rows.getString(118);
    alarm.alarmHistory = dbc::getOptionalString(rows, 119);
    // An empty column means no tags and is not handed to the JSON parser.
    const std::string tags = rows.getString(120);
    alarm.tags = tags.empty() ? std::vector<LocalizedName>() : parseJsonArrayColumn(tags);
    alarm.processCommandLine = rows.getString(121);
    alarm.childCommandLine = rows.getString(122);
    alarm.threatTypeStr = rows.getString(123);
    // Both increases are optional, so the lack of one stays distinct from an increase of 0.
    alarm.riskScoreIncreaseForProcess = da::getOptionalUInt32(rows, 124);
    alarm.riskScoreIncreaseForParentProcess = da::getOptionalUInt32(rows, 125);
}

}  // namespace da
