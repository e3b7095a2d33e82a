// What the management console synchronisation keeps in the database: incidents to export, directory details
// of users, sandbox analysis states, alarm and resolution batches for the console, and the console's
// detection states and user names.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <unordered_map>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid_hash.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/BlockedHashesDataAccess.h"
#include "db/access/ConsoleSyncDataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/HexLiteralList.h"
#include "db/access/ObjectUuid.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace consolesync_rows
{

constexpr std::size_t kDefaultReserve = 256;
constexpr std::size_t kPendingStatesPerStatement = 1000;
// The console's product identifiers of the stored detection kinds 1..6: the product family 6 in the upper half.
constexpr std::int64_t kConsoleProductFamily = std::int64_t{6} << 32;

void bindOptionalText(dbc::PreparedStatement& prepared, std::uint32_t index, const std::optional<std::string>& text,
                      std::size_t units)
{
    if (!text)
        prepared.setNull(index);
    else
        prepared.setWString(index, da::cutUtf16(utils::toWideReplacing(*text), units));
}

void bindOptionalTime(dbc::PreparedStatement& prepared, std::uint32_t index,
                      const std::optional<utils::TimePoint>& time)
{
    const auto fields = time ? da::toUtcTm(*time) : std::nullopt;
    if (fields)
        prepared.setDateTime(index, *fields, dbc::DateTimeKind_DateTime);
    else
        prepared.setNull(index);
}

std::int64_t consoleProductId(std::int32_t kind)
{
    return kind >= 1 && kind <= 6 ? kConsoleProductFamily | kind : 0;
}

// A stored time the console can take: before 1970 or after the year 3000 it has none, and the alarm goes
// with 0 rather than failing the batch or carrying the previous row's time.
utils::TimePoint reportedTime(const std::tm& fields)
{
    constexpr int kLastYear = 3000 - 1900;
    const auto time = fields.tm_year > kLastYear ? std::nullopt : da::fromUtcTm(fields);
    return time && time->time_since_epoch().count() >= 0 ? *time : utils::TimePoint{};
}

std::size_t reserveFor(dbc::ResultSet& rows)
{
    const auto count = rows.rowCount();
    return count && *count > 0 ? static_cast<std::size_t>(*count) : kDefaultReserve;
}

}  // namespace consolesync_rows

namespace da
{

std::vector<da::ConsoleIncident> ConsoleSyncDataAccess::getFreshOpenIncidents()
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"GET_OPEN_INCIDENTS_FOR_KORVAN_ORVEL">());
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(statement);
        std::vector<da::ConsoleIncident> read;
        if (rows)
        {
            read.reserve(consolesync_rows::reserveFor(*rows));
            while (rows->next())
            {
                da::ConsoleIncident incident;
                incident.id = rows->getInt32(0);
                incident.name = rows->getString(1);
                incident.description = rows->getString(2);
                incident.author = rows->getString(3);
                incident.severity = rows->getInt32(4);
                incident.occurred = da::fromUtcTm(rows->getDateTime(5)).value_or(utils::TimePoint{});
                incident.uuid = da::readUuidOrNil(*rows, 6);
                read.push_back(std::move(incident));
            }
        }
        return read;
    });
}

std::vector<boost::uuids::uuid> ConsoleSyncDataAccess::getIncidentMachines(std::int32_t incidentId)
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"GET_INCIDENT_MACHINES">());
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statement);
        prepared->setInt32(0, incidentId);
        auto rows = prepared->executeQuery();
        std::vector<boost::uuids::uuid> read;
        while (rows && rows->next())
            if (!rows->isNull(0))
                read.push_back(da::readUuidOrNil(*rows, 0));
        return read;
    });
}

std::vector<std::string> ConsoleSyncDataAccess::getUsersWithStaleADInfo(utils::Ticks maxAge)
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"GET_USERS_WITH_STALE_AD_INFO">());
    if (statement.text.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statement);
        prepared->setInt32(0, static_cast<std::int32_t>(maxAge.count() / utils::kTicksPerMinute));
        auto rows = prepared->executeQuery();
        std::vector<std::string> users;
        while (rows && rows->next())
            users.push_back(rows->getString(0));
        return users;
    });
}

void ConsoleSyncDataAccess::setUserInfo(const da::ExtendedUserInfo& info)
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"PROC_ADD_USER_INFO">());
    if (statement.text.empty())
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(statement);
        prepared->setString(0, info.userSsid);
        consolesync_rows::bindOptionalText(*prepared, 1, info.realName, 100);
        consolesync_rows::bindOptionalText(*prepared, 2, info.jobPosition, 200);
        consolesync_rows::bindOptionalText(*prepared, 3, info.orgPosition, 200);
        consolesync_rows::bindOptionalText(*prepared, 4, info.description, 200);
        prepared->executeUpdate();
        return true;
    });
}

void ConsoleSyncDataAccess::setUsersLastUpdated(const std::vector<std::string>& users)
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"TOUCH_USERS">());
    if (statement.text.empty() || users.empty())
        return;
    // One transaction: either every user counts as fresh again or none does.
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(statement);
        for (const auto& user : users)
        {
            prepared->setString(0, user);
            prepared->executeUpdate();
        }
        return true;
    });
}

void ConsoleSyncDataAccess::addDyvaultInfo(const da::DyvaultRecord& info)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_DYVAULT">()));
        prepared->setString(0, info.fileHash);
        prepared->setInt32(1, info.state);
        consolesync_rows::bindOptionalTime(*prepared, 2, info.occurred);
        consolesync_rows::bindOptionalTime(*prepared, 3, info.analyzed);
        if (info.score)
            prepared->setInt64(4, *info.score);
        else
            prepared->setNull(4);
        if (info.analysisKey)
            prepared->setString(5, *info.analysisKey);
        else
            prepared->setNull(5);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da

namespace consolesync_rows
{

std::optional<std::uint16_t> optionalPort(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::nullopt
                               : std::optional<std::uint16_t>(static_cast<std::uint16_t>(rows.getInt32(column)));
}

std::optional<da::MacAddressInfo> optionalMac(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::nullopt : std::optional<da::MacAddressInfo>({rows.getUInt64(column), false});
}

boost::uuids::uuid uuidOfId(dbc::ResultSet& rows, std::uint32_t column, std::int32_t kind)
{
    return rows.isNull(column) ? boost::uuids::uuid{} : da::objectUuidFromId(rows.getInt64(column), kind);
}

constexpr std::int32_t kModuleKind = 0;
constexpr std::int32_t kProcessKind = 4;
constexpr std::int32_t kRuleVersionKind = 5;
constexpr std::int32_t kEventKind = 14;
constexpr std::int32_t kResolvedAutomatically = 5;

// Columns 14 to 47 of an extended row: the common part, then nine columns of the rule part and twenty of
// the endpoint part, of which only the part of the detection's type is read.
da::ExtendedDetectionInfo readExtension(dbc::ResultSet& rows)
{
    da::ExtendedDetectionInfo info;
    info.detectionType = rows.getInt32(14);
    info.moduleUuid = uuidOfId(rows, 15, kModuleKind);
    info.processUuid = uuidOfId(rows, 16, kProcessKind);
    info.groupUuid = da::readUuidOrNil(rows, 17);
    info.wasAutoResolved = rows.getInt32(18) == kResolvedAutomatically;
    if (info.detectionType == 1)
    {
        da::RuleDetectionInfo rule;
        rule.ruleUuid = da::readUuidOrNil(rows, 19);
        rule.ruleVersionUuid = da::objectUuidFromId(rows.getInt32(20), kRuleVersionKind);
        rule.eventUuid = da::objectUuidFromId(rows.getInt64(21), kEventKind);
        rule.moduleAge = da::getOptionalInt32(rows, 22);
        rule.moduleReputation = da::getOptionalInt32(rows, 23);
        rule.modulePopularity = da::getOptionalInt32(rows, 24);
        rule.signatureType = da::getOptionalInt32(rows, 25);
        rule.isSilent = rows.getBool(26);
        rule.executedActions = rows.getInt32(27);
        info.ruleDetection = std::move(rule);
    }
    else if (static_cast<std::uint32_t>(info.detectionType) > 1)
    {
        da::EndpointDetectionInfo endpoint;
        endpoint.threatType = da::getOptionalUInt32(rows, 28);
        endpoint.threatName = dbc::getOptionalString(rows, 29);
        endpoint.executedAction = da::getOptionalInt32(rows, 30);
        endpoint.wasBlocked = rows.getBool(31);
        endpoint.wasActionDeferred = rows.getBool(32);
        endpoint.uri = dbc::getOptionalString(rows, 33);
        endpoint.detectionTrigger = da::getOptionalInt32(rows, 34);
        if (!rows.isNull(35))
            endpoint.scannerId = static_cast<std::int32_t>(rows.getInt64(35));
        if (!rows.isNull(36) && rows.getInt64(36) != -1)
            endpoint.targetProcessUuid = da::objectUuidFromId(rows.getInt64(36), kProcessKind);
        endpoint.blockedUrl = dbc::getOptionalString(rows, 37);
        endpoint.referer = dbc::getOptionalString(rows, 38);
        endpoint.sourceAddress = dbc::getOptionalString(rows, 39);
        endpoint.sourcePort = optionalPort(rows, 40);
        endpoint.destinationAddress = dbc::getOptionalString(rows, 41);
        endpoint.destinationPort = optionalPort(rows, 42);
        endpoint.sourceMac = optionalMac(rows, 43);
        endpoint.destinationMac = optionalMac(rows, 44);
        if (!rows.isNull(45))
            endpoint.arpMac = da::MacAddressInfo{rows.getUInt64(45), rows.getBool(46)};
        endpoint.firewallFlags = da::getOptionalUInt32(rows, 47);
        info.endpointDetection = std::move(endpoint);
    }
    return info;
}

// The incident rules the alarms with ids in (afterId, lastId] triggered, given to the extended records.
void attachIncidentRules(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, int afterId,
                         int lastId, std::vector<da::AlarmReportRow>& alarms)
{
    auto prepared = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"GET_INCIDENT_RULES_FOR_DETECTIONS">()));
    prepared->setInt32(0, afterId);
    prepared->setInt32(1, lastId);
    auto rows = prepared->executeQuery();
    std::unordered_map<std::int32_t, std::vector<da::IncidentRuleRef>> rules;
    while (rows && rows->next())
        rules[rows->getInt32(0)].push_back(da::IncidentRuleRef{
            da::readUuidOrNil(*rows, 2), da::objectUuidFromId(rows->getInt32(1), kRuleVersionKind)});
    for (auto& alarm : alarms)
        if (alarm.extended)
            if (const auto found = rules.find(alarm.alarmId); found != rules.end())
                alarm.extended->incidentRules = found->second;
}

da::AlarmReportBatch readAlarmBatch(da::DataAccessArea& access, IReporting& reporting,
                                    const dbc::ISqlStatementsHandler& statements, const dbc::SqlRequest& statement,
                                    bool extended, bool rulesMigrated, int languageId, int limit, int lastId)
{
    return access.retrySqlValue([&](dbc::Connection* connection) {
        da::AlarmReportBatch batch;
        auto prepared = connection->prepareCachedStatement(statement);
        std::uint32_t index = 0;
        prepared->setBool(index++, rulesMigrated);
        prepared->setInt32(index++, languageId);
        prepared->setInt32(index++, languageId);
        if (extended)
            prepared->setBool(index++, rulesMigrated);
        prepared->setInt32(index++, languageId);
        prepared->setInt32(index++, lastId);
        prepared->setInt32(index++, limit);
        auto rows = prepared->executeQuery();
        int last = 0;
        while (rows && rows->next())
        {
            da::AlarmReportRow alarm;
            alarm.alarmId = rows->getInt32(0);
            last = alarm.alarmId;
            alarm.alarmUuid = da::readUuidOrNil(*rows, 4);
            if (alarm.alarmUuid.is_nil())
            {
                reporting.debug("getAlarmsBatchForReporting: nil alarm uuid");
                continue;
            }
            alarm.severityScore = rows->getInt32(1);
            alarm.occurred = consolesync_rows::reportedTime(rows->getDateTime(2));
            alarm.ruleName = rows->getString(3);
            alarm.computerUuid = da::readUuidOrNil(*rows, 5);
            if (!rows->isNull(6))
            {
                utils::UniqueModuleIdentifier::Sha1Digest sha1{};
                rows->getBytes(6, sha1.data(), sha1.size());
                alarm.moduleIdentifier.sha1 = sha1;
            }
            if (!rows->isNull(7))
            {
                utils::UniqueModuleIdentifier::Sha256Digest sha256{};
                rows->getBytes(7, sha256.data(), sha256.size());
                alarm.moduleIdentifier.sha256 = sha256;
            }
            alarm.processName = rows->getString(8);
            alarm.userName = rows->getString(9);
            alarm.computerSeverityScore = rows->getInt64(10);
            alarm.triggerEvent = rows->getString(11);
            alarm.operation = rows->getString(12);
            alarm.commandLine = rows->getString(13);
            if (extended)
                alarm.extended = readExtension(*rows);
            batch.alarms.push_back(std::move(alarm));
        }
        rows.reset();
        batch.lastReadId = last;
        if (extended)
            attachIncidentRules(*connection, statements, lastId, last, batch.alarms);
        return batch;
    });
}

}  // namespace consolesync_rows

namespace da
{

da::AlarmReportBatch ConsoleSyncDataAccess::getAlarmsBatchForReporting(int limit, int lastId)
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"GET_ALARM_REPORTING_BATCH">());
    if (statement.text.empty())
        return {};
    return consolesync_rows::readAlarmBatch(*this, reporting(), statements(), statement, false, rulesMigrated(),
                                            languageId(), limit, lastId);
}

da::AlarmReportBatch ConsoleSyncDataAccess::getExtendedAlarmsBatchForReporting(int limit, int lastId)
{
    const auto& statement = statements().getStatement(dbc::sqlStatement<"GET_EXTENDED_ALARM_REPORTING_BATCH">());
    if (statement.text.empty())
        return {};
    return consolesync_rows::readAlarmBatch(*this, reporting(), statements(), statement, true, rulesMigrated(),
                                            languageId(), limit, lastId);
}

da::DetectionResolutionBatch ConsoleSyncDataAccess::getAlarmsResolvedInfoBatchForMendrix(int limit, std::int64_t lastId)
{
    if (statements().getStatement(dbc::sqlStatement<"GET_ALARM_RESOLVED_INFO_BATCH">()).text.empty())
        return {};
    constexpr int kResolved = 11;
    constexpr int kUnresolved = 10;
    return retrySqlValue([&](dbc::Connection* connection) {
        da::DetectionResolutionBatch batch;
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_ALARM_RESOLVED_INFO_BATCH">(), 1));
        prepared->setInt32(0, kResolved);
        prepared->setInt64(1, lastId);
        prepared->setUInt32(2, kResolved);
        prepared->setUInt32(3, kUnresolved);
        prepared->setInt32(4, limit);
        auto rows = prepared->executeQuery();
        std::int64_t last = 0;
        while (rows && rows->next())
        {
            last = rows->getInt64(0);
            da::DetectionResolutionState state;
            state.eventUuid = da::readUuidOrNil(*rows, 1);
            if (state.eventUuid.is_nil())
            {
                reporting().debug("getAlarmsResolvedInfoBatchForMendrix: nil alarm uuid");
                continue;
            }
            state.muted = rows->getBool(2);
            state.score = rows->getInt32(3);
            state.sourceUuid = da::readUuidOrNil(*rows, 4);
            state.sourceProductId = consolesync_rows::consoleProductId(rows->getInt32(5));
            state.userUuid = da::readUuidOrNil(*rows, 6);
            batch.states.push_back(state);
        }
        batch.lastReadId = last;
        return batch;
    });
}

void ConsoleSyncDataAccess::updatePendingDetectionEvents(const std::vector<da::PendingDetectionState>& states)
{
    if (states.empty())
        return;
    // A later state of the same detection replaces the earlier one; the first one's place is kept.
    std::vector<da::PendingDetectionState> unique;
    std::unordered_map<boost::uuids::uuid, std::size_t, boost::hash<boost::uuids::uuid>> positions;
    for (const auto& state : states)
    {
        const auto [found, inserted] = positions.emplace(state.detectionUuid, unique.size());
        if (inserted)
            unique.push_back(state);
        else
            unique[found->second] = state;
    }
    retrySqlTransaction([&](dbc::Connection* connection) {
        for (std::size_t begin = 0; begin < unique.size(); begin += consolesync_rows::kPendingStatesPerStatement)
        {
            const std::size_t end = std::min(unique.size(), begin + consolesync_rows::kPendingStatesPerStatement);
            // The values are the server's own hexadecimal and 0/1 digits, never outside text.
            std::string tuples;
            for (std::size_t i = begin; i < end; ++i)
            {
                const auto& state = unique[i];
                fmt::format_to(std::back_inserter(tuples), "{}(0x{},{},0x{})", i == begin ? "" : ",",
                               utils::toHexString(state.detectionUuid.data, 16, true), state.muted ? 1 : 0,
                               utils::toHexString(state.userUuid.data, 16, true));
            }
            auto prepared = connection->prepareCachedStatement(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_PENDING_DETECTION_EVENTS">(), dbc::SqlFragment{tuples}));
            prepared->executeUpdate();
        }
        return true;
    });
}

std::uint64_t ConsoleSyncDataAccess::mergePendingDetectionEvents()
{
    // One transaction: the pending states of stored alarms are read under lock, applied, and exactly the
    // states read are removed. A state the console sent for an alarm not stored yet stays for a later
    // merge, and one that changed since it was read (another value for the same detection) is kept.
    constexpr std::int32_t kResolvedByConsole = 4;
    struct Pending
    {
        std::int32_t alarmId = 0;
        bool resolved = false;
        boost::uuids::uuid userUuid{};
        boost::uuids::uuid detectionUuid{};
    };
    std::uint64_t updated = 0;
    retrySqlTransaction([&](dbc::Connection* connection) {
        updated = 0;
        std::vector<Pending> pending;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_PENDING_ALARMS">()));
        while (rows && rows->next())
            pending.push_back(
                Pending{rows->getInt32(0), rows->getBool(1), da::readUuidOrNil(*rows, 2), da::readUuidOrNil(*rows, 3)});
        rows.reset();
        if (pending.empty())
            return true;

        auto resolve = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"RESOLVE_ALARM_BY_CONSOLE">()));
        for (const auto& state : pending)
        {
            resolve->setBool(0, state.resolved);
            resolve->setInt32(1, kResolvedByConsole);
            resolve->setInt32(2, state.alarmId);
            updated += resolve->executeUpdate();
        }

        // The read states as (detection, muted, user) tuples, each once: the values are the server's own
        // hexadecimal and 0/1 digits, never outside text.
        std::vector<std::string> tuples;
        const boost::uuids::uuid* previous = nullptr;
        for (const auto& state : pending)
        {
            if (previous && *previous == state.detectionUuid)
                continue;
            previous = &state.detectionUuid;
            tuples.push_back(fmt::format("(0x{},{},0x{})", utils::toHexString(state.detectionUuid.data, 16, true),
                                         state.resolved ? 1 : 0, utils::toHexString(state.userUuid.data, 16, true)));
        }
        std::uint64_t removed = 0;
        auto statement = connection->createStatement();
        for (std::size_t begin = 0; begin < tuples.size(); begin += consolesync_rows::kPendingStatesPerStatement)
        {
            const std::size_t end = std::min(tuples.size(), begin + consolesync_rows::kPendingStatesPerStatement);
            const std::string list =
                fmt::format("{}", fmt::join(tuples.begin() + static_cast<std::ptrdiff_t>(begin),
                                            tuples.begin() + static_cast<std::ptrdiff_t>(end), ","));
            removed += statement->executeUpdate(
                statements().formatStatement(dbc::sqlStatement<"DELETE_PENDING_ALARMS">(), dbc::SqlFragment{list}));
        }
        return removed != 0;
    });
    return updated;
}

void ConsoleSyncDataAccess::updateMendrixUserNames(const std::vector<da::ConsoleUserName>& users)
{
    if (users.empty())
        return;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_MENDRIX_USER_NAME">()));
        for (const auto& user : users)
        {
            prepared->setBytes(0, user.uuid.data, user.uuid.size());
            prepared->setString(1, user.name);
            prepared->executeUpdate();
        }
        return true;
    });
}

std::optional<std::string> ConsoleSyncDataAccess::getTalisoUsername(const boost::uuids::uuid& user)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TALISO_USERNAME">()));
        prepared->setBytes(0, user.data, user.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

void ConsoleSyncDataAccess::setTalisoUserDetails(const boost::uuids::uuid& user, const std::string& name,
                                                 const std::optional<boost::uuids::uuid>& homeGroup,
                                                 std::optional<bool> staff)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"SET_TALISO_USERNAME">()));
        prepared->setBytes(0, user.data, user.size());
        prepared->setString(1, name);
        if (homeGroup)
            prepared->setBytes(2, homeGroup->data, homeGroup->size());
        else
            prepared->setNullBinary(2);
        if (staff)
            prepared->setBool(3, *staff);
        else
            prepared->setNull(3);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da

namespace consolesync_rows
{

// A list of the server's own numbers for an IN (...) clause.
template <typename Range>
dbc::SqlFragment numberList(const Range& numbers)
{
    return dbc::SqlFragment(fmt::format("{}", fmt::join(numbers, ",")));
}

constexpr std::int32_t kRulesKind = 5;
constexpr std::int32_t kExclusionsKind = 6;
constexpr std::int32_t kBannedModulesKind = 8;
constexpr std::int32_t kModuleSafeFlagsKind = 16;
constexpr std::int32_t kTagAttached = 90;
constexpr std::int32_t kTagDetached = 91;

}  // namespace consolesync_rows

namespace da
{

void ConsoleSyncDataAccess::updateMachineDisplayNameAndDescription(const boost::uuids::uuid& uuid,
                                                                   const std::u16string& name,
                                                                   const std::u16string& description)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_MACHINE_DISPLAYNAME_DESCRIPTION">()));
        prepared->setWString(0, name);
        prepared->setWString(1, name);
        prepared->setWString(2, description);
        prepared->setBytes(3, uuid.data, uuid.size());
        prepared->executeUpdate();
        return true;
    });
}

void ConsoleSyncDataAccess::updateMachinesIsolationStatus(const std::vector<boost::uuids::uuid>& computers)
{
    // The UUIDs are written as hexadecimal literals the server makes itself; NULL matches no computer.
    std::string list = da::formatHexLiteralList(computers);
    if (list.empty())
        list = "NULL";
    retrySqlCall([&](dbc::Connection* connection) {
        connection->createStatement()->executeUpdate(statements().formatStatement(
            dbc::sqlStatement<"UPDATE_MACHINES_ISOLATION_STATUS">(), dbc::SqlFragment(list)));
        return true;
    });
}

std::vector<std::int64_t> ConsoleSyncDataAccess::selectAlertsIds()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"SELECT_ALERTS_IDS">()));
        std::vector<std::int64_t> ids;
        while (rows && rows->next())
            ids.push_back(rows->getInt64(0));
        return ids;
    });
}

void ConsoleSyncDataAccess::deleteAlertsIds(const std::vector<std::int64_t>& ids)
{
    if (ids.empty())
        return;
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"DELETE_ALERTS_IDS">()));
        for (const std::int64_t id : ids)
        {
            prepared->setInt64(0, id);
            prepared->executeUpdate();
        }
        return true;
    });
}

void ConsoleSyncDataAccess::insertAlerts(const std::vector<da::ConsoleAlert>& alerts)
{
    if (alerts.empty())
        return;
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_ALERT">()));
        for (const auto& alert : alerts)
        {
            prepared->setInt64(0, alert.changeSequenceNumber);
            prepared->setInt32(1, alert.computerId);
            prepared->setInt32(2, alert.severity);
            consolesync_rows::bindOptionalTime(*prepared, 3, alert.occurred);
            prepared->setInt32(4, alert.problem);
            prepared->setInt32(5, alert.problemDetail);
            prepared->setInt32(6, alert.functionalityStatus);
            prepared->setInt32(7, alert.product);
            prepared->setInt32(8, alert.subProduct);
            prepared->executeUpdate();
        }
        return true;
    });
}

void ConsoleSyncDataAccess::updateAccessGroupsOnGroupRemoval(
    const std::map<std::int32_t, std::vector<std::int32_t>>& moves)
{
    if (moves.empty())
        return;
    if (statements().getStatement(dbc::sqlStatement<"UPDATE_ACCESS_GROUPS_ON_GROUP_REMOVAL">()).text.empty())
        return;
    retrySqlTransaction([&](dbc::Connection* connection) {
        for (const auto& [survivor, removed] : moves)
        {
            if (removed.empty())
                continue;
            auto prepared = connection->prepareStatement(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_ACCESS_GROUPS_ON_GROUP_REMOVAL">(), consolesync_rows::numberList(removed)));
            prepared->setInt32(0, survivor);
            prepared->executeUpdate();
        }
        return true;
    });
}

std::set<std::int64_t> ConsoleSyncDataAccess::getObjectsForTargets(const std::vector<std::int32_t>& targets,
                                                                   ah::DatabaseObjectType kind)
{
    if (targets.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_OBJECTS_FOR_TARGETS">(),
                                         static_cast<std::int32_t>(kind), consolesync_rows::numberList(targets)));
        std::set<std::int64_t> objects;
        while (rows && rows->next())
            objects.insert(rows->getInt64(0));
        return objects;
    });
}

std::set<std::int64_t> ConsoleSyncDataAccess::getActiveRuleIdsForFamilyIds(const std::set<std::int64_t>& families)
{
    if (families.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(statements().formatStatement(
            dbc::sqlStatement<"GET_ACTIVE_RULE_IDS_FOR_FAMILY_IDS">(), consolesync_rows::numberList(families)));
        std::set<std::int64_t> rules;
        while (rows && rows->next())
            rules.insert(rows->getInt64(0));
        return rules;
    });
}

void ConsoleSyncDataAccess::updateRevisions(const std::set<std::int64_t>& objects, ah::DatabaseObjectType kind)
{
    if (objects.empty())
        return;
    ESqlStatement statement{};
    switch (static_cast<std::int32_t>(kind))
    {
    case consolesync_rows::kRulesKind:
        statement = dbc::sqlStatement<"UPDATE_RULES_REVISIONS">();
        break;
    case consolesync_rows::kExclusionsKind:
        statement = dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">();
        break;
    case consolesync_rows::kBannedModulesKind:
        renewBannedVersions(objects);
        return;
    case consolesync_rows::kModuleSafeFlagsKind:
        statement = dbc::sqlStatement<"UPDATE_MODULES_SAFE_FLAG_VERSIONS">();
        break;
    default:
        return;
    }
    retrySqlCall([&](dbc::Connection* connection) {
        connection->createStatement()->executeUpdate(
            statements().formatStatement(statement, consolesync_rows::numberList(objects)));
        return true;
    });
}

void ConsoleSyncDataAccess::renewBannedVersions(const std::set<std::int64_t>& modules)
{
    retrySqlCall([&](dbc::Connection* connection) {
        // The version comes from the process's counter, as for every other change of a blocked hash: agents
        // are sent the rows up to the counter, so a version it has not reached would not be sent.
        const std::int32_t version = reserveBannedHashesVersion() - 1;
        auto renew = connection->prepareCachedStatement(statements().formatStatement(
            dbc::sqlStatement<"UPDATE_BANNED_VERSIONS">(), consolesync_rows::numberList(modules)));
        renew->setInt32(0, version + 1);
        if (renew->executeUpdate() == 0)
            releaseBannedHashesVersion(version + 1);
        else
            BlockedHashesDataAccess(sharedCore()).getBannedHashesVersion(version);
        return true;
    });
}

std::map<std::int32_t, std::vector<da::MachineTagState>>
ConsoleSyncDataAccess::getMachinesTagStateSince(const std::tm& since)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Current tags first, then the last recorded change of each (computer, tag) since the time.
        std::map<std::int32_t, std::map<std::string, std::int32_t>> tags;
        auto current = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_TAGS_FOR_MACHINES">()));
        while (current && current->next())
            tags[current->getInt32(0)][current->getString(1)] = da::MachineTagState::Unchanged;

        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_TAG_STATE_FOR_MACHINES">()));
        prepared->setDateTime(0, since, dbc::DateTimeKind_DateTime);
        auto changes = prepared->executeQuery();
        std::map<std::pair<std::int32_t, std::string>, std::int32_t> lastOperation;
        while (changes && changes->next())
            lastOperation[{changes->getInt32(0), changes->getString(1)}] = changes->getInt32(2);
        for (const auto& [key, operation] : lastOperation)
        {
            auto& computerTags = tags[key.first];
            const auto found = computerTags.find(key.second);
            if (operation == consolesync_rows::kTagAttached && found != computerTags.end())
                found->second = da::MachineTagState::Attached;
            else if (operation == consolesync_rows::kTagDetached && found == computerTags.end())
                computerTags.emplace(key.second, da::MachineTagState::Detached);
        }

        std::map<std::int32_t, std::vector<da::MachineTagState>> result;
        for (const auto& [computer, computerTags] : tags)
        {
            auto& list = result[computer];
            for (const auto& [tag, state] : computerTags)
                list.push_back({tag, state});
        }
        return result;
    });
}

}  // namespace da
