// The detections the cloud connect API server answers with, scoped to the groups the caller may see.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utils/HexText.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/CloudConnectDetectionsDataAccess.h"
#include "db/access/DataAccessTime.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// The ids are numbers the API server computed from the caller's rights, never outside text.
std::string connectGroupList(const std::vector<std::int32_t>& groupIds)
{
    // The ids 7 and 12 give "7,12". An empty list would give an empty text, and each caller
    // returns before this point when it has no groups.
    return fmt::format("{}", fmt::join(groupIds, ","));
}

// An absent UUID and a nil one both bind NULL. The parameter is set on either path, so a cached
// statement carries nothing over from its last use.
void bindConnectUuid(dbc::PreparedStatement& prepared, std::uint32_t index,
                     const std::optional<boost::uuids::uuid>& uuid)
{
    if (uuid && !uuid->is_nil())
        prepared.setBytes(index, uuid->data, uuid->size());
    else
        prepared.setNull(index);
}

// A time before 1970 has no date-time form: NULL then, never a value left from an earlier use.
void bindConnectTime(dbc::PreparedStatement& prepared, std::uint32_t index, const std::optional<utils::TimePoint>& time)
{
    // toUtcTm gives nothing for a time it cannot express, so an absent time and an inexpressible
    // one meet in the same NULL branch.
    const auto fields = time ? da::toUtcTm(*time) : std::nullopt;
    if (fields)
        prepared.setDateTime(index, *fields, dbc::DateTimeKind_DateTime);
    else
        prepared.setNull(index);
}

// The filter binding the list and the count share, from the given index on.
void bindConnectFilter(dbc::PreparedStatement& prepared, std::uint32_t index,
                       const da::ConnectDetectionsRequest& request, bool excludeRemovedComputers)
{
    // Takes seven consecutive parameters, index to index + 6: a presence flag and a value each for
    // the device, the start and the end, then the removed-computers switch. Called with 3 for the
    // list it fills 3 to 9, with 0 for the count 0 to 6. A parameter added here also moves the
    // list's lastId, which follows at 10.
    prepared.setBool(index, request.deviceUuid.has_value());
    bindConnectUuid(prepared, index + 1, request.deviceUuid);
    // The flag is bound apart from the value because the value alone can be NULL for two reasons:
    // a start before 1970 binds true here and NULL in the next parameter.
    prepared.setBool(index + 2, request.from.has_value());
    bindConnectTime(prepared, index + 3, request.from);
    prepared.setBool(index + 4, request.to.has_value());
    bindConnectTime(prepared, index + 5, request.to);
    prepared.setInt32(index + 6, excludeRemovedComputers ? 1 : 0);
}

// Reads by column position for the single detection and the list alike, so both statements must
// select the same 22 columns in this order.
da::ConnectDetection readConnectDetection(dbc::ResultSet& rows)
{
    da::ConnectDetection detection;
    detection.id = rows.getInt32(0);
    detection.uuid = da::readUuidOrNil(rows, 1);
    detection.severityScore = rows.getInt32(2);
    detection.displayName = rows.getString(3);
    detection.occurTime = rows.getDateTime(4);
    detection.processPathKind = rows.getUInt32(5);
    // No separator is put between the two parts: "dir/" and "app.exe" give "dir/app.exe".
    detection.processPath = rows.getString(6) + rows.getString(7);
    detection.deviceUuid = da::readUuidOrNil(rows, 8);
    // Without digests the digest columns are not read.
    if (!rows.getBool(9))
    {
        // Each digest has its own NULL check, so a module known by one digest leaves the other
        // unset instead of filled with zeros.
        if (!rows.isNull(10))
        {
            utils::UniqueModuleIdentifier::Sha1Digest sha1{};
            rows.getBytes(10, sha1.data(), sha1.size());
            detection.hashes.sha1 = sha1;
        }
        if (!rows.isNull(11))
        {
            utils::UniqueModuleIdentifier::Sha256Digest sha256{};
            rows.getBytes(11, sha256.data(), sha256.size());
            detection.hashes.sha256 = sha256;
        }
    }
    detection.protocol = rows.getInt32(12);
    detection.localAddress = rows.getString(13);
    detection.localPort = rows.getInt32(14);
    detection.remoteAddress = rows.getString(15);
    // Port numbers end at 65535, the largest value 16 bits hold.
    detection.remotePort = static_cast<std::uint16_t>(rows.getInt32(16));
    detection.objectUrl = rows.getString(17);
    detection.circumstances = rows.getString(18);
    detection.userName = rows.getString(19);
    detection.category = rows.getInt32(20);
    detection.executedActions = rows.getInt32(21);
    return detection;
}

// Serves the delta and the batch statement, which must both select these 24 columns in this order.
// There is no column that rules out digests as in the first generation: NULL alone marks a missing
// one, and the path arrives whole in one column.
da::ConnectDetectionV2 readConnectDetectionV2(dbc::ResultSet& rows)
{
    da::ConnectDetectionV2 detection;
    detection.id = rows.getInt32(0);
    detection.resolved = rows.getBool(1);
    detection.executedActions = rows.getInt32(2);
    detection.uuid = da::readUuidOrNil(rows, 3);
    detection.category = rows.getInt32(4);
    detection.displayName = rows.getString(5);
    detection.objectName = rows.getString(6);
    if (!rows.isNull(7))
    {
        utils::UniqueModuleIdentifier::Sha1Digest sha1{};
        rows.getBytes(7, sha1.data(), sha1.size());
        detection.hashes.sha1 = sha1;
    }
    if (!rows.isNull(8))
    {
        utils::UniqueModuleIdentifier::Sha256Digest sha256{};
        rows.getBytes(8, sha256.data(), sha256.size());
        detection.hashes.sha256 = sha256;
    }
    detection.ruleUuid = da::readUuidOrNil(rows, 9);
    detection.severityScore = rows.getInt32(10);
    detection.creationTime = rows.getDateTime(11);
    detection.triggerTime = rows.getDateTime(12);
    detection.userName = rows.getString(13);
    detection.triggeringEventType = rows.getInt32(14);
    detection.triggeringEventData = rows.getString(15);
    detection.processId = rows.getInt64(16);
    detection.processCommandLine = rows.getString(17);
    detection.processPathKind = rows.getUInt32(18);
    detection.processPath = rows.getString(19);
    detection.deviceName = rows.getString(20);
    detection.deviceUuid = da::readUuidOrNil(rows, 21);
    detection.circumstances = rows.getString(22);
    detection.ruleDefinition = rows.getString(23);
    return detection;
}

// The leading values of both second-generation statements.
void bindConnectV2Leading(dbc::PreparedStatement& prepared, bool rulesMigrated, int languageId)
{
    // Parameters are positional, so a value the statement uses several times is bound several
    // times: rulesMigrated at 0, 2 and 3, languageId at 1, 4 and 5. A caller's own parameters
    // start at 6.
    prepared.setBool(0, rulesMigrated);
    prepared.setInt32(1, languageId);
    prepared.setBool(2, rulesMigrated);
    prepared.setBool(3, rulesMigrated);
    prepared.setInt32(4, languageId);
    prepared.setInt32(5, languageId);
}

}  // namespace

// No matching row gives an empty optional. The row is copied into the detection inside the lambda,
// while the statement and its result are still alive.
std::optional<da::ConnectDetection>
CloudConnectDetectionsDataAccess::getDetectionForKorvanConnect(const boost::uuids::uuid& uuid)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ConnectDetection> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"KORVAN_CONNECT_GET_ALARM_INFO">()));
        prepared->setBool(0, rulesMigrated());
        prepared->setInt32(1, languageId());
        bindConnectUuid(*prepared, 2, uuid);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return readConnectDetection(*rows);
    });
}

// Runs two statements with the same groups and filter: one for the page, one for the total. With
// 120 matches and a page size of 50, the first page holds up to 50 detections and totalCount is
// 120. Without groups the answer is an empty page with a zero count, and no query runs.
da::ConnectDetectionsPage
CloudConnectDetectionsDataAccess::getDetectionListForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                                   const da::ConnectDetectionsRequest& request,
                                                                   bool excludeRemovedComputers)
{
    if (groupIds.empty())
        return {};
    // Built once outside the lambda, since both statements and a repeated attempt use the same
    // text.
    const dbc::SqlFragment groups(connectGroupList(groupIds));
    return retrySqlValue([&](dbc::Connection* connection) {
        // The page is local to the lambda, so a repeated attempt starts empty and cannot list a
        // detection twice.
        da::ConnectDetectionsPage page;
        auto list = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"KORVAN_CONNECT_GET_ALARMS">(), groups));
        list->setBool(0, rulesMigrated());
        list->setInt32(1, languageId());
        list->setInt32(2, request.pageSize);
        bindConnectFilter(*list, 3, request, excludeRemovedComputers);
        list->setInt32(10, request.lastId);
        auto rows = list->executeQuery();
        while (rows && rows->next())
            page.detections.push_back(readConnectDetection(*rows));
        // The first result is released before the next statement runs on the same connection, as
        // an open result can block it.
        rows.reset();

        auto count = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"KORVAN_CONNECT_COUNT_ALARMS">(), groups));
        // Neither lastId nor the page size is bound here, so the total stays independent of the
        // page asked for.
        bindConnectFilter(*count, 0, request, excludeRemovedComputers);
        auto counted = count->executeQuery();
        if (counted && counted->next())
            page.totalCount = static_cast<std::uint64_t>(counted->getInt64(0));
        return page;
    });
}

std::optional<std::int32_t>
CloudConnectDetectionsDataAccess::getLatestDetectionIdForKorvanConnect(const std::vector<std::int32_t>& groupIds)
{
    if (groupIds.empty())
        return std::nullopt;
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(statements().formatStatement(
            dbc::sqlStatement<"KORVAN_CONNECT_GET_LATEST_ALARM_ID">(), dbc::SqlFragment(connectGroupList(groupIds))));
        auto rows = prepared->executeQuery();
        // A row may come back with NULL in it, as an SQL maximum over no rows does; that too means
        // there is no detection yet.
        if (rows && rows->next() && !rows->isNull(0))
            return static_cast<std::int32_t>(rows->getInt64(0));
        return std::nullopt;
    });
}

// Reads the slice after request.lastId, at most request.limit detections long; a reader with no
// groups gets an empty list without a query.
std::vector<da::ConnectDetectionV2> CloudConnectDetectionsDataAccess::getDetectionDeltaV2ListForKorvanConnect(
    const std::vector<std::int32_t>& groupIds, const da::ConnectDetectionsDeltaRequest& request)
{
    if (groupIds.empty())
        return {};
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::ConnectDetectionV2> detections;
        auto prepared = connection->prepareCachedStatement(statements().formatStatement(
            dbc::sqlStatement<"GET_DETECTION_V2_ALARMS">(), dbc::SqlFragment(connectGroupList(groupIds))));
        bindConnectV2Leading(*prepared, rulesMigrated(), languageId());
        // Positions 6 and 7 follow directly on the six leading values.
        prepared->setInt32(6, request.lastId);
        prepared->setInt32(7, request.limit);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            detections.push_back(readConnectDetectionV2(*rows));
        return detections;
    });
}

// Returns the rows the statement answers, so the result may be shorter than uuids or in another
// order: match entries by their uuid, not by position.
std::vector<da::ConnectDetectionV2>
CloudConnectDetectionsDataAccess::getDetectionV2BatchForKorvanConnect(const std::vector<std::int32_t>& groupIds,
                                                                      const std::vector<boost::uuids::uuid>& uuids)
{
    if (groupIds.empty() || uuids.empty())
        return {};
    // Binary literals of the UUIDs: the server's own hexadecimal digits, never outside text.
    std::string literals;
    // The comma goes before each literal but the first, which still finds the text empty. Two
    // UUIDs give two 0x literals of 32 digits each with one comma between them.
    for (const auto& uuid : uuids)
        fmt::format_to(std::back_inserter(literals), "{}0x{}", literals.empty() ? "" : ",",
                       utils::toHexString(uuid.data, uuid.size(), false));
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_DETECTION_V2_ALARM_BATCH">(),
                                         dbc::SqlFragment(literals), dbc::SqlFragment(connectGroupList(groupIds))));
        bindConnectV2Leading(*prepared, rulesMigrated(), languageId());
        auto rows = prepared->executeQuery();
        std::vector<da::ConnectDetectionV2> read;
        read.reserve(uuids.size());
        while (rows && rows->next())
            read.push_back(readConnectDetectionV2(*rows));
        return read;
    });
}

}  // namespace da
