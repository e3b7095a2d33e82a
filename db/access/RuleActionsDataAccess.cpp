// What the rule actions read besides the modules and rules: the stored process an action names, the modules
// marked suspicious in it, the sandbox submissions that hold back a repeat and a rule's UUID.
#include "db/access/RuleActionsDataAccess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/DigestColumn.h"
#include "db/access/TagsStore.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Binds a digest by its own length N, so that one helper serves SHA-1 and SHA-256. A missing
// digest becomes a binary null rather than being skipped, since the parameter at that index must
// be set for each execution.
template <std::size_t N>
void ruleActionsBindDigest(dbc::PreparedStatement& prepared, std::uint32_t index,
                           const std::optional<std::array<std::uint8_t, N>>& digest)
{
    if (digest)
        prepared.setBytes(index, digest->data(), digest->size());
    else
        prepared.setNullBinary(index);
}

}  // namespace

// Finds the stored process by pid, computer, image digests and start time together, because a pid
// alone is reused over time. Returns the id from the first row, or -1 when no row matches.
std::int64_t RuleActionsDataAccess::getProcessId(std::uint32_t pid, const utils::UniqueModuleIdentifier& image,
                                                 utils::TimePoint start, std::int32_t computerId)
{
    std::int64_t processId = -1;
    retrySqlCall([&](dbc::Connection* connection) {
        // Each attempt starts from "not found", so a value from an attempt that broke off cannot
        // survive a retry.
        processId = -1;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_PROCESS_ID">()));
        prepared->setInt64(0, pid);
        prepared->setInt32(1, computerId);
        ruleActionsBindDigest(*prepared, 2, image.sha256);
        // The SHA-1 fills two parameters of the statement, 3 and 4; both must get the same value.
        ruleActionsBindDigest(*prepared, 3, image.sha1);
        ruleActionsBindDigest(*prepared, 4, image.sha1);
        // A start the column cannot hold matches no stored process.
        da::bindUtcTimeOrNull(*prepared, 5, start);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            processId = rows->getInt64(0);
        // The first row decides; further rows are read to the end and dropped.
        while (rows && rows->next())
        {
        }
        return true;
    });
    return processId;
}

// Returns the digests of the modules, SHA-1 from column 0 (20 bytes) and SHA-256 from column 1 (32
// bytes). The list is empty when the query gives no rows.
std::vector<utils::UniqueModuleIdentifier> RuleActionsDataAccess::getSuspiciousModulesForProcess(std::int64_t processId)
{
    std::vector<utils::UniqueModuleIdentifier> modules;
    retrySqlCall([&](dbc::Connection* connection) {
        // A retried attempt starts over, so that no module is listed twice.
        modules.clear();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_PROCESS_SUSPICIOUS_LOADED_MODULES">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            modules.emplace_back(da::readDigestColumn<20>(*rows, 0), da::readDigestColumn<32>(*rows, 1));
        return true;
    });
    return modules;
}

// The existence of a row is the whole answer: no column is read. The statement gets the 32-byte
// key and the current time.
bool RuleActionsDataAccess::hasLockingSandvaultSubmission(const std::array<std::uint8_t, 32>& key)
{
    bool locked = false;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"HAS_LOCKING_SANDVAULT_SUBMISSION">()));
        prepared->setBytes(0, key.data(), key.size());
        // The time is taken inside the attempt, so a retry asks with a fresh one. A time that has
        // no calendar form is bound as null.
        const auto fields = da::toUtcTm(now());
        if (fields)
            prepared->setDateTime(1, *fields, dbc::DateTimeKind_DateTime);
        else
            prepared->setNull(1);
        auto rows = prepared->executeQuery();
        locked = rows && rows->next();
        while (rows && rows->next())
        {
        }
        return true;
    });
    return locked;
}

// Keeps two cases apart: no value means that no row was read for the id, while a nil UUID means
// that the row is there but its column gave no 16 bytes.
std::optional<boost::uuids::uuid> RuleActionsDataAccess::getRuleUuid(std::int32_t ruleId)
{
    std::optional<boost::uuids::uuid> uuid;
    const bool read = retrySqlCall([&](dbc::Connection* connection) {
        // Drops what an earlier attempt may have read before it failed.
        uuid.reset();
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_UUID_BY_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        // Zero-initialised, so the value stays nil when the column yields nothing to copy.
        boost::uuids::uuid value{};
        if (const auto bytes = da::readDigestColumn<16>(*rows, 0))
            std::memcpy(value.data, bytes->data(), bytes->size());
        uuid = value;
        while (rows->next())
        {
        }
        return true;
    });
    // The value counts only if the call as a whole succeeded.
    return read ? uuid : std::nullopt;
}

}  // namespace da

namespace da
{

// Looks the tag up by name and returns -1 when there is none; it does not create one.
std::int32_t RuleActionsDataAccess::getTagId(const std::string& name)
{
    std::int32_t id = -1;
    retrySqlCall([&](dbc::Connection* connection) {
        auto find = connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TAG_ID">()));
        find->setString(0, name);
        auto rows = find->executeQuery();
        id = rows && rows->next() ? rows->getInt32(0) : -1;
        return true;
    });
    return id;
}

// The number of updated rows is not looked at, so true means that the statement ran, not that a
// rule was changed.
bool RuleActionsDataAccess::incrementAllRulesRevision()
{
    return retrySqlCall([this](dbc::Connection* connection) {
        connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_ALL_RULES_REVISION">()))
            ->executeUpdate();
        return true;
    });
}

}  // namespace da
