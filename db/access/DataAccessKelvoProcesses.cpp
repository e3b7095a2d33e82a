// Process identifiers of the cloud incident service: between a stored process id and the pair of a
// process UUID (stored, or derived from the process's start, executable and system process id) and its
// computer's UUID.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utils/HexText.h"
#include "common/utils/Ticks.h"
#include "common/utils/TimestampText.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/ProcessUuid.h"
#include "db/access/ProcessesDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

using Identifier = da::KelvoProcessIdentifier;
using IdentifierSet = std::unordered_set<Identifier, da::KelvoProcessIdentifierHash>;

std::uint32_t readLittleEndian(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t pidOf(const Identifier& id)
{
    return readLittleEndian(id.bytes.data() + 12);
}

// The start second a derived UUID carries; its top bit is the kind bit, not time.
std::int64_t startSecondsOf(const Identifier& id)
{
    return readLittleEndian(id.bytes.data()) & 0x7FFFFFFFu;
}

bool isZero(const boost::uuids::uuid& uuid)
{
    return uuid.is_nil();
}

void bindUuid(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& uuid)
{
    if (isZero(uuid))
        prepared.setNullBinary(index);
    else
        prepared.setBytes(index, uuid.data, uuid.size());
}

boost::uuids::uuid readUuidOrZero(dbc::ResultSet& rows, std::uint32_t column)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(column))
        rows.getBytes(column, uuid.data, uuid.size());
    return uuid;
}

std::int64_t ticksOfSeconds(std::int64_t seconds)
{
    return seconds * utils::kTicksPerSecond;
}

std::uint32_t readDiscriminator(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? 0xFFFFFFFFu : rows.getUInt32(column);
}

// Seven columns from `first`: pid, start, SHA-1, SHA-256, discriminator, computer UUID, stored UUID.
Identifier readProcessIdentifier(dbc::ResultSet& rows, std::uint32_t first)
{
    const std::uint32_t pid = rows.getUInt32(first);
    const auto start = da::fromUtcTm(rows.getDateTime(first + 1));
    const auto hashes = da::readModuleHashColumns(rows, first + 2);
    const std::uint32_t discriminator = readDiscriminator(rows, first + 4);
    const auto computer = readUuidOrZero(rows, first + 5);
    if (!rows.isNull(first + 6))
        return Identifier(readUuidOrZero(rows, first + 6), computer);
    const std::int64_t ticks = start ? start->time_since_epoch().count() : 0;
    return Identifier(da::deriveProcessUuid(ticks, hashes.sha1, discriminator, pid), computer);
}

std::int64_t processIdByDbUuid(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                               const Identifier& id)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_PROCESS_ID_BY_DB_UUID">()));
    bindUuid(*prepared, 0, id.processUuid());
    bindUuid(*prepared, 1, id.computerUuid());
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return -1;
    return rows->getInt64(0);
}

// "(pid, 'start', 0x<computer>)": the row a derived identifier is looked for by. Every part is made here
// from numbers, so nothing of the request reaches the text as it came.
std::string formatProcessIdentifierRow(const Identifier& id)
{
    const utils::TimePoint start{utils::Ticks(ticksOfSeconds(startSecondsOf(id)))};
    const auto computer = id.computerUuid();
    return fmt::format("({}, '{}', 0x{})", pidOf(id),
                       utils::formatTimestamp(start, "{:%Y-%m-%d %H:%M:%S}", false, false),
                       utils::toHexString(computer.data, computer.size(), false));
}

std::vector<std::int64_t> processIdsByDerivedUuids(dbc::Connection& connection,
                                                   const dbc::ISqlStatementsHandler& statements,
                                                   const IdentifierSet& derived)
{
    std::vector<std::int64_t> ids;
    if (derived.empty())
        return ids;
    std::string list;
    for (const auto& id : derived)
    {
        if (!list.empty())
            list += ',';
        list += formatProcessIdentifierRow(id);
    }
    auto rows = connection.createStatement()->executeQuery(statements.formatStatement(
        dbc::sqlStatement<"GET_PROCESS_IDS_BY_KELVO_UUIDS">(), dbc::SqlFragment(std::move(list))));
    while (rows && rows->next())
    {
        const std::uint32_t pid = rows->getUInt32(0);
        const auto start = da::fromUtcTm(rows->getDateTime(1));
        if (!start)
            continue;
        const std::uint32_t discriminator = readDiscriminator(*rows, 2);
        const auto hashes = da::readModuleHashColumns(*rows, 3);
        const auto computer = readUuidOrZero(*rows, 5);
        const Identifier found(
            da::deriveProcessUuid(start->time_since_epoch().count(), hashes.sha1, discriminator, pid), computer);
        if (derived.count(found))
            ids.push_back(rows->getInt64(6));
    }
    return ids;
}

}  // namespace

std::optional<std::int64_t> ProcessesDataAccess::getProcessIdByKelvoUuid(const da::KelvoProcessIdentifier& id)
{
    std::int64_t result = -1;
    retrySqlCall([&](dbc::Connection* connection) {
        result = -1;
        if (id.isStored())
        {
            result = processIdByDbUuid(*connection, statements(), id);
            return true;
        }
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_ID_BY_KELVO_UUID">()));
        prepared->setInt64(0, static_cast<std::int64_t>(pidOf(id)));
        bindUuid(*prepared, 1, id.computerUuid());
        const auto start = da::toUtcTm(utils::TimePoint(utils::Ticks(ticksOfSeconds(startSecondsOf(id)))));
        if (!start)
            return true;
        prepared->setDateTime(2, *start, dbc::DateTimeKind_DateTime);
        auto rows = prepared->executeQuery();
        const std::int64_t ticks = ticksOfSeconds(startSecondsOf(id));
        const auto wanted = id.processUuid();
        while (rows && rows->next())
        {
            const auto hashes = da::readModuleHashColumns(*rows, 2);
            if (da::deriveProcessUuid(ticks, hashes.sha1, readDiscriminator(*rows, 1), pidOf(id)) == wanted)
            {
                result = rows->getInt64(0);
                break;
            }
        }
        return true;
    });
    if (result == -1)
        return std::nullopt;
    return result;
}

std::optional<da::KelvoProcessIdentifier> ProcessesDataAccess::getProcessKelvoUuidById(std::int64_t processId)
{
    std::optional<Identifier> result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_KELVO_UUID_BY_ID">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            result = readProcessIdentifier(*rows, 0);
        return true;
    });
    return result;
}

std::vector<std::int64_t> ProcessesDataAccess::getProcessIdsByKelvoUuids(
    const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash>& ids)
{
    std::vector<std::int64_t> result;
    if (ids.empty())
        return result;
    IdentifierSet stored;
    IdentifierSet derived;
    for (const auto& id : ids)
        (id.isStored() ? stored : derived).insert(id);
    retrySqlCall([&](dbc::Connection* connection) {
        result.clear();
        for (const auto& id : stored)
        {
            const std::int64_t found = processIdByDbUuid(*connection, statements(), id);
            if (found != -1)
                result.push_back(found);
        }
        const auto more = processIdsByDerivedUuids(*connection, statements(), derived);
        result.insert(result.end(), more.begin(), more.end());
        return true;
    });
    return result;
}

std::unordered_map<std::int64_t, da::KelvoProcessIdentifier>
ProcessesDataAccess::getProcessKelvoUuidsByIds(const std::vector<std::int64_t>& processIds)
{
    std::unordered_map<std::int64_t, da::KelvoProcessIdentifier> identifiers;
    if (processIds.empty())
        return identifiers;
    return retrySqlValue([&](dbc::Connection* connection) {
        std::unordered_map<std::int64_t, da::KelvoProcessIdentifier> found;
        found.reserve(processIds.size());
        // The text differs with every id list: a cached statement would only fill the cache.
        auto prepared = connection->prepareStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_PROCESSES_KELVO_UUID_BY_ID">(),
                                         dbc::SqlFragment(fmt::format("{}", fmt::join(processIds, ",")))));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            found.try_emplace(rows->getInt64(0), readProcessIdentifier(*rows, 1));
        return found;
    });
}

}  // namespace da
