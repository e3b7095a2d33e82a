// The objects alarms relate to, for the alarm's page and the incident graph: one row of computer,
// processes and modules per alarm, and the ids and names of modules known only by their digests.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/identifiers/ModuleHashMap.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/AlarmObjectsDataAccess.h"
#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/CallTempTable.h"
#include "db/access/DigestColumn.h"
#include "db/access/GenericObjectInfo.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Lives for one lookup by digest: created, filled and then joined on the same connection.
constexpr const char* kModuleHashesTable = "tmp_module_hashes";
// Both columns allow null because an identifier may carry just one of its two digests. The insert
// binds them in this order.
constexpr const char* kModuleHashesColumns = "sha1 BINARY(20) NULL, sha256 BINARY(32) NULL";
// Each row takes two parameters, so one statement has at most 1000 of them.
constexpr std::size_t kHashesPerInsert = 500;

// The width comes from the array's type, so 20 and 32 bytes are bound without a length passed by
// hand. An absent digest is bound as a null.
template <std::size_t N>
void bindDigest(dbc::PreparedStatement& statement, std::uint32_t index,
                const std::optional<std::array<std::uint8_t, N>>& digest)
{
    if (digest)
        statement.setBytes(index, digest->data(), N);
    else
        statement.setNullBinary(index);
}

// The digests go in as bound values, a few hundred rows to a statement.
void fillModuleHashes(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                      const dbc::SqlIdentifier& table, const std::vector<utils::UniqueModuleIdentifier>& identifiers)
{
    // 1200 identifiers go in as 500, 500 and 200 rows; an empty list would execute nothing.
    for (std::size_t begin = 0; begin < identifiers.size(); begin += kHashesPerInsert)
    {
        const std::size_t end = std::min(identifiers.size(), begin + kHashesPerInsert);
        std::string tuples;
        // Builds one pair of placeholders per row; two rows give "(?, ?),(?, ?)".
        for (std::size_t i = begin; i < end; ++i)
            tuples += i == begin ? "(?, ?)" : ",(?, ?)";
        auto insert = connection.prepareStatement(statements.formatStatement(
            dbc::sqlStatement<"INSERT_MODULE_HASHES_TEMP">(), table, dbc::SqlFragment(tuples)));
        // The index runs on across the rows of a batch and restarts with the next statement: row 0
        // binds 0 and 1, row 1 binds 2 and 3. Both digests have to be bound even when absent, or
        // all later ones would shift.
        std::uint32_t parameter = 0;
        for (std::size_t i = begin; i < end; ++i)
        {
            bindDigest(*insert, parameter++, identifiers[i].sha1);
            bindDigest(*insert, parameter++, identifiers[i].sha256);
        }
        insert->executeUpdate();
    }
}

// Takes three neighbouring columns: the process id, the system's process id and the name.
da::RelatedProcess readRelatedProcess(dbc::ResultSet& rows, std::uint32_t first)
{
    return da::RelatedProcess{rows.getInt64(first), rows.getInt32(first + 1), rows.getString(first + 2)};
}

// Takes two neighbouring columns, the id and then the name.
da::IdAndName readIdAndName(dbc::ResultSet& rows, std::uint32_t first)
{
    return da::IdAndName{rows.getInt64(first), rows.getString(first + 1)};
}

}  // namespace

// Returns one entry per row in the order of the rows. Each entry carries its alarmId, by which the
// caller matches it, since an alarm without a row has no entry.
std::vector<da::AlarmRelatedObjectsInfo>
AlarmObjectsDataAccess::getAlarmObjectsInfo(const std::vector<std::int32_t>& alarmIds)
{
    if (alarmIds.empty())
        return {};
    // The ids are numbers, never outside text.
    const std::string ids = fmt::format("{}", fmt::join(alarmIds, ","));
    return retrySqlValue([&](dbc::Connection* connection) {
        // Created inside the retried call, so an attempt that breaks off leaves no half-read list
        // behind.
        std::vector<da::AlarmRelatedObjectsInfo> read;
        auto prepared = connection->prepareCachedStatement(
            statements().formatStatement(dbc::sqlStatement<"GET_ALARM_RELATED_OBJECTS_INFO">(), dbc::SqlFragment(ids)));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::AlarmRelatedObjectsInfo info;
            info.alarmId = rows->getInt32(0);
            info.alarmType = rows->getInt32(1);
            info.computer.id = rows->getInt32(2);
            info.computer.name = rows->getString(3);
            info.ruleId = rows->getInt32(4);
            info.eventId = rows->getInt64(5);
            info.moduleDigests.sha1 = da::readDigestColumn<20>(*rows, 6);
            info.moduleDigests.sha256 = da::readDigestColumn<32>(*rows, 7);
            // The processes start at 8, 11 and 14 with three columns each, the modules at 17, 19,
            // 21 and 23 with two each, so the row ends at column 24.
            info.process = readRelatedProcess(*rows, 8);
            info.secondProcess = readRelatedProcess(*rows, 11);
            info.parentProcess = readRelatedProcess(*rows, 14);
            info.firstModule = readIdAndName(*rows, 17);
            info.secondModule = readIdAndName(*rows, 19);
            info.thirdModule = readIdAndName(*rows, 21);
            info.fourthModule = readIdAndName(*rows, 23);
            read.push_back(std::move(info));
        }
        return read;
    });
}

// Adds to the map and leaves entries that are already there. True does not mean that every module
// was found: an unknown one is simply absent from the map. On false the map has not been touched.
bool AlarmObjectsDataAccess::getModulesIdsAndNamesByHash(const std::vector<utils::UniqueModuleIdentifier>& identifiers,
                                                         utils::ModuleHashMap<da::GenericObjectInfo>* map)
{
    std::vector<utils::UniqueModuleIdentifier> wanted;
    wanted.reserve(identifiers.size());
    // An identifier without a digest names no module; one named twice is looked up once.
    utils::ModuleHashMap<bool> requested;
    // The requested map filters out repeats here and later serves to check that each row read was
    // asked for.
    for (const utils::UniqueModuleIdentifier& identifier : identifiers)
        if (!identifier.empty() && !requested.find(identifier))
        {
            requested.insertIfAbsent(identifier, true);
            wanted.push_back(identifier);
        }
    // Nothing to look up counts as success, without a temporary table or a query.
    if (wanted.empty())
        return true;

    return retrySqlCall([&](dbc::Connection* connection) {
        // Has to stay alive until the rows are read, as the query below works on its table.
        da::CallTempTable table(reporting(), *connection, statements(), kModuleHashesTable, kModuleHashesColumns);
        fillModuleHashes(*connection, statements(), table.table(), wanted);
        // This statement is only formatted, not executed; its text is set into the next one, which
        // does the lookup.
        const dbc::SqlRequest modules =
            statements().formatStatement(dbc::sqlStatement<"GET_MODULES_BY_HASHES">(), table.table());
        auto prepared = connection->prepareStatement(statements().formatStatement(
            dbc::sqlStatement<"GET_MODULES_IDS_AND_NAMES">(), dbc::SqlFragment(modules.text)));
        auto rows = prepared->executeQuery();
        // The rows are gathered here first, so that a broken attempt or an unexpected module
        // leaves the caller's map as it was.
        std::vector<std::pair<utils::UniqueModuleIdentifier, da::GenericObjectInfo>> found;
        while (rows && rows->next())
        {
            utils::UniqueModuleIdentifier identifier(da::readDigestColumn<20>(*rows, 0),
                                                     da::readDigestColumn<32>(*rows, 1));
            // A module the request did not name means the lookup went wrong.
            if (!requested.find(identifier))
                return false;
            // The object type is not read from the row: whatever is found by digest is entered as
            // an executable.
            found.emplace_back(std::move(identifier),
                               da::GenericObjectInfo{rows->getInt64(2),
                                                     static_cast<std::int32_t>(ah::DatabaseObjectType::Executable),
                                                     rows->getString(3)});
        }
        // Reached only after every row has passed the check. From here on no database call can
        // fail, so the map receives the whole result.
        for (auto& [identifier, info] : found)
            map->insertIfAbsent(identifier, std::move(info));
        return true;
    });
}

}  // namespace da
