// Webhooks: the receiver rows with their progress and failure state, and the four event streams the
// receivers are sent (new incidents, incident changes, new detections, detection changes).
#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/algorithm/string/split.hpp>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/units/WebhookAddress.h"
#include "db/Connection.h"
#include "db/access/DataAccessTime.h"
#include "db/access/ObjectUuid.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/UuidColumns.h"
#include "db/access/WebhooksDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace webhook_rows
{

using ah::ActionHistoryOperation;

// Gives the operation's number in the signed form used both for filling statements and for
// comparing with the operation read from a row.
constexpr std::int32_t op(ActionHistoryOperation operation)
{
    return static_cast<std::int32_t>(operation);
}

// A leading decimal integer, as the C library reads one: blanks first, an optional sign, digits;
// whatever follows is ignored. Empty when there are no digits or the value does not fit.
std::optional<std::int32_t> leadingInt(std::string_view text)
{
    std::size_t at = 0;
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
    // hand. The cast to unsigned char is needed because std::isspace is undefined for negative
    // char values.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // " +12,3" gives 12, since parsing stops at the comma. An empty text or "x" fails for want of
    // digits, and "3000000000" fails because it exceeds 32 bits; all of these return nothing.
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// The calendar time a time point is bound as; a time before 1970 becomes 1970, which no stored row
// precedes, so the comparison keeps its meaning.
std::tm boundTime(utils::TimePoint time)
{
    if (auto fields = da::toUtcTm(time))
        return *fields;
    // The fallback is dereferenced unchecked, so it relies on toUtcTm accepting the default time
    // point.
    return *da::toUtcTm(utils::TimePoint{});
}

// A stored time that cannot be converted becomes the default time point, so one odd value does not
// stop the reading of a batch.
utils::TimePoint readTime(dbc::ResultSet& rows, std::uint32_t column)
{
    return da::fromUtcTm(rows.getDateTime(column)).value_or(utils::TimePoint{});
}

// NULL is tested first and reads as 0, so a caller cannot tell a missing number from a stored
// zero.
std::int32_t readIntOrZero(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? 0 : rows.getInt32(column);
}

// The low 32 bits of a 64-bit column.
std::int32_t readLow32(dbc::ResultSet& rows, std::uint32_t column)
{
    // The step through the unsigned type keeps the low bits modulo 2^32: 4294967301 becomes 5, and
    // 4294967295 becomes -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rows.getInt64(column)));
}

// Host "receiver/in" and port 8443 become "receiver/in:8443", the form that lookupParts takes
// apart again. The port is read as unsigned, so it never carries a minus sign.
std::string receiverAddress(dbc::ResultSet& rows, std::uint32_t hostColumn, std::uint32_t portColumn)
{
    return fmt::format("{:s}:{:d}", rows.getString(hostColumn), rows.getUInt32(portColumn));
}

// Columns 0 to 12 of a receiver row.
da::WebhooksReceiverDbRecord readReceiver(dbc::ResultSet& rows)
{
    // The single lookup and the full listing share this column order, so both statements must
    // select these columns alike. The enabled flag is not among them and keeps its default of
    // false.
    da::WebhooksReceiverDbRecord record;
    record.id = rows.getInt32(0);
    record.address = receiverAddress(rows, 1, 2);
    record.secondAddress = receiverAddress(rows, 3, 4);
    record.webhookId = rows.isNull(5) ? std::string() : rows.getString(5);
    record.lastIncidentId = rows.getInt32(6);
    record.lastAlarmId = rows.getInt32(7);
    record.lastAlarmChangeId = rows.getInt64(8);
    record.lastIncidentChangeId = rows.getInt64(9);
    record.failsCounter = rows.getUInt32(10);
    // Only NULL is replaced by 1 here; a stored 0 is passed on as 0, and the user of the record
    // has to count it as 1.
    record.eventsPerMessage = rows.isNull(11) ? 1u : rows.getUInt32(11);
    record.unavailableSince = da::getOptionalTimePoint(rows, 12);
    return record;
}

// Host and port of an address looked up: the text before the first ":" and the text after it, up to
// a second ":". An address without ":" names no receiver.
std::optional<std::pair<std::string, std::string>> lookupParts(const std::string& address)
{
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, address, [](char c) { return c == ':'; });
    // "receiver/in:8443" gives "receiver/in" and "8443", and "a:1:2" gives "a" and "1". An empty
    // address splits into a single empty piece and is turned away, while ":8443" passes with an
    // empty host.
    if (pieces.size() < 2)
        return std::nullopt;
    return std::make_pair(pieces[0], pieces[1]);
}

// What an incident's action-history row says changed, from its note (column 5), the object id
// (column 6) and the object's stored UUID (column 7).
da::IncidentChangeDetail readIncidentChangeDetail(dbc::ResultSet& rows, std::uint32_t operation)
{
    const auto number = static_cast<std::int32_t>(operation);
    // These operations carry no detail, so they leave before the note is looked at, even if it
    // starts with a number.
    if (number == op(ActionHistoryOperation::Modified) || number == op(ActionHistoryOperation::Deleted) ||
        number == op(ActionHistoryOperation::AssigneeChanged))
        return std::monostate{};
    const std::string note = rows.isNull(5) ? std::string() : rows.getString(5);
    const auto value = leadingInt(note);
    // A NULL note was read as empty text, so it ends here too, as does a note that does not start
    // with a number. The event is still delivered to the caller, just without a detail.
    if (!value)
        return std::monostate{};
    if (number == op(ActionHistoryOperation::ObjectAdded) || number == op(ActionHistoryOperation::ObjectRemoved))
    {
        // For added and removed objects the note's number is the object's type and the id comes
        // from its own column. The type is also needed to derive a UUID when the row stores none;
        // a stored UUID takes precedence.
        da::IncidentObjectChange change;
        change.objectId = rows.getInt64(6);
        change.objectType = *value;
        change.objectUuid = rows.isNull(7) ? da::objectUuidFromId(change.objectId, *value) : da::readUuidOrNil(rows, 7);
        return change;
    }
    if (number == op(ActionHistoryOperation::StatusChanged))
    {
        da::IncidentStatusChange change;
        change.status = *value;
        // The note holds the status and, after a comma, an optional reason: "3,2" gives status 3
        // with reason 2, while "3" and "3," give status 3 with no reason.
        const auto comma = note.find(',');
        if (comma != std::string::npos)
            change.reason = leadingInt(std::string_view(note).substr(comma + 1));
        return change;
    }
    if (number == op(ActionHistoryOperation::SeverityChanged))
        return da::IncidentSeverityChange{*value};
    // An operation without a branch above yields no detail, so a new operation with a detail of
    // its own needs a branch here as well as a place in the list built by
    // getWebhooksIncidentChangesBatch.
    return std::monostate{};
}

// Runs a statement that takes an id and a time and returns the id in its first row, or nothing
// when there is no row. Id is deduced from afterId and selects the column width: 64 bits for
// action-history ids, 32 bits for alarm and incident ids. The three "NewerThan" methods share it
// and differ only in statement and width.
template <typename Id>
std::optional<Id> readFirstCheckpoint(dbc::Connection* connection, const dbc::SqlRequest& statement, Id afterId,
                                      utils::TimePoint since)
{
    auto prepared = connection->prepareCachedStatement(statement);
    // The branch is chosen at compile time; the id must be bound and read back with the same
    // width, so this test and the one below belong together.
    if constexpr (sizeof(Id) == 8)
        prepared->setInt64(0, afterId);
    else
        prepared->setInt32(0, afterId);
    prepared->setDateTime(1, boundTime(since), dbc::DateTimeKind_DateTime);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    if constexpr (sizeof(Id) == 8)
        return rows->getInt64(0);
    else
        return rows->getInt32(0);
}

}  // namespace webhook_rows

namespace da
{

// Reads the newest ids, resets the failure counters of enabled receivers, then binds the ids to
// the statement that initializes new receivers. The returned number is the row count of that last
// statement only.
std::uint64_t WebhooksDataAccess::initNewWebhooksReceivers()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // The ids are declared inside the retried work, so a repeated attempt starts from zero and
        // not from values an earlier attempt had read.
        std::int64_t newestAction = 0;
        std::int32_t newestAlarm = 0;
        std::int32_t newestIncident = 0;
        {
            // The surrounding block releases the statement and its rows before the two updates run
            // on the same connection.
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_INIT_INDEXES_WEBHOOKS">()));
            auto rows = prepared->executeQuery();
            if (rows && rows->next())
            {
                // A NULL stands for no newest id, and the stream then starts from 0.
                newestAction = rows->isNull(0) ? 0 : rows->getInt64(0);
                newestAlarm = webhook_rows::readIntOrZero(*rows, 1);
                newestIncident = webhook_rows::readIntOrZero(*rows, 2);
            }
        }
        connection
            ->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"RESET_FAILURES_COUNTER_OF_ENABLED_WEBHOOKS">()))
            ->executeUpdate();
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INIT_NEW_WEBHOOKS_RECEIVERS">()));
        prepared->setInt32(0, newestIncident);
        prepared->setInt32(1, newestAlarm);
        // Incident changes and detection changes are both numbered by action-history id, so one
        // value seeds both checkpoints: with a newest action of 900, each of them is bound as 900.
        prepared->setInt64(2, newestAction);
        prepared->setInt64(3, newestAction);
        return prepared->executeUpdate();
    });
}

// Stores all four checkpoints of a receiver in one update, so the record must hold current values
// for every stream, including those that did not move. Its failure counter and unavailable time
// are not written here.
std::uint64_t WebhooksDataAccess::updateSingleWebhooksProgress(const da::WebhooksReceiverDbRecord& receiver)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_WEBHOOKS_RECEIVER_PROGRESS">()));
        // Each incident checkpoint is followed by its change checkpoint, then the same for alarms.
        // This differs from the column order in readReceiver, and a swap would make one stream
        // continue from another stream's position.
        prepared->setInt32(0, receiver.lastIncidentId);
        prepared->setInt64(1, receiver.lastIncidentChangeId);
        prepared->setInt32(2, receiver.lastAlarmId);
        prepared->setInt64(3, receiver.lastAlarmChangeId);
        prepared->setInt32(4, receiver.id);
        return prepared->executeUpdate();
    });
}

void WebhooksDataAccess::updateWebhooksUnavailableTimestamp(std::int32_t receiverId, std::optional<time_point> since)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_WEBHOOKS_UNAVAILABLE_TIMESTAMP">()));
        // An absent time is bound as NULL, which clears the start of the failure streak; a present
        // time marks it.
        if (since)
            prepared->setDateTime(0, webhook_rows::boundTime(*since), dbc::DateTimeKind_DateTime);
        else
            prepared->setNull(0);
        prepared->setInt32(1, receiverId);
        prepared->executeUpdate();
        return true;
    });
}

void WebhooksDataAccess::updateWebhooksFailsCounter(std::int32_t receiverId, std::uint32_t count)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_WEBHOOKS_FAILS_COUNTER">()));
        // The count is the new absolute value, not an increment, so running the update again after
        // a lost connection does not count a failure twice.
        prepared->setUInt32(0, count);
        prepared->setInt32(1, receiverId);
        prepared->executeUpdate();
        return true;
    });
}

// Appends addresses of enabled receivers that the list does not hold yet and returns how many were
// added. The entries passed in are never removed or reordered, and maxReceivers limits the whole
// list, not just the additions.
std::size_t WebhooksDataAccess::syncActiveWebhooksReceivers(std::uint64_t maxReceivers,
                                                            std::vector<std::string>& addresses)
{
    // A read retried after a lost connection starts from the list as it was given.
    const std::size_t given = addresses.size();
    retrySqlCall([&](dbc::Connection* connection) {
        addresses.resize(given);
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ADDRS_OF_ENABLED_WEBHOOKS_RECEIVERS">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            std::string address = rows->getString(0);
            // The search covers both the given entries and those just appended, so duplicate rows
            // add one entry. It runs before the capacity check so that a receiver already listed
            // is not reported as turned away.
            if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
                continue;
            // Each listed address holds a worker of the pool for as long as its loop runs.
            if (addresses.size() < maxReceivers)
            {
                // With a limit of 10, 8 entries given and 5 new addresses, the first 2 are
                // appended, the other 3 are logged, and the method returns 2.
                addresses.push_back(std::move(address));
            }
            else
            {
                reporting().info("Webhooks: new receiver '{}' was not added. Thread pool reached its maximal "
                                 "capacity: {} receivers",
                                 utils::webhookLogForm(address), maxReceivers);
            }
        }
        return true;
    });
    return addresses.size() - given;
}

void WebhooksDataAccess::disableExpiredReceivers(const time_point& expiredBefore)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_WEBHOOKS_AVAILABILITY">()));
        // The caller works out the cutoff; a cutoff before 1970 is bound as 1970 by boundTime.
        prepared->setDateTime(0, webhook_rows::boundTime(expiredBefore), dbc::DateTimeKind_DateTime);
        prepared->executeUpdate();
        return true;
    });
}

bool WebhooksDataAccess::isWebhooksReceiverEnabled(const std::string& address)
{
    const auto parts = webhook_rows::lookupParts(address);
    // An address without a port part is answered with false without going to the database.
    if (!parts)
        return false;
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ID_OF_ENABLED_WEBHOOKS_RECEIVERS_BY_ADDR">()));
        // The port is bound before the host, and both as text: "receiver:8443" puts "8443" at
        // index 0 and "receiver" at index 1.
        prepared->setString(0, parts->second);
        prepared->setString(1, parts->first);
        auto rows = prepared->executeQuery();
        // The existence of a row is the whole answer, so no column is read.
        return rows && rows->next();
    });
}

std::optional<da::WebhooksReceiverDbRecord>
WebhooksDataAccess::getSingleEnabledWebhooksReceiver(const std::string& address)
{
    const auto parts = webhook_rows::lookupParts(address);
    if (!parts)
        return std::nullopt;
    // The return type is spelled out because the returns inside differ in type, std::nullopt and a
    // record, and could not be deduced.
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::WebhooksReceiverDbRecord> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_SINGLE_WEBHOOKS_RECEIVER">()));
        // Port first, then host, as in isWebhooksReceiverEnabled.
        prepared->setString(0, parts->second);
        prepared->setString(1, parts->first);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        // The record's enabled flag stays false here although the lookup is for enabled receivers,
        // so callers must not test it.
        return webhook_rows::readReceiver(*rows);
    });
}

void WebhooksDataAccess::insertWebhookReceivers(const std::vector<da::WebhookAddressesData>& receivers)
{
    // Receivers are registered only in MySQL databases.
    if (dbmsType() == dbc::EDbmsType_MicrosoftSQL)
        return;
    for (const auto& receiver : receivers)
    {
        // Each receiver is its own retried call, so a lost connection repeats one insert and not
        // the whole list. An empty list does nothing.
        retrySqlCall([&](dbc::Connection* connection) {
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_OR_REENABLE_WEBHOOK">()));
            // Here the host comes before the port and the port is a number, unlike in the lookups
            // by address.
            prepared->setString(0, receiver.host);
            prepared->setInt32(1, receiver.port);
            prepared->setString(2, receiver.secondHost);
            prepared->setInt32(3, receiver.secondPort);
            prepared->executeUpdate();
            return true;
        });
    }
}

std::vector<da::WebhooksReceiverDbRecord> WebhooksDataAccess::getAllWebhookReceivers()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // The list is created inside the retried work, so a repeated attempt cannot return rows
        // twice. The batch readers below do the same.
        std::vector<da::WebhooksReceiverDbRecord> out;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ALL_WEBHOOKS_RECEIVERS">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            auto record = webhook_rows::readReceiver(*rows);
            // This statement must select one column more than the shared reader uses; any nonzero
            // value counts as enabled.
            record.enabled = rows->getInt32(13) != 0;
            out.push_back(std::move(record));
        }
        return out;
    });
}

void WebhooksDataAccess::setWebhookEnabled(std::int32_t receiverId, bool enabled)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"SET_WEBHOOK_ENABLED">()));
        // The flag is bound as the integer 1 or 0, matching how getAllWebhookReceivers reads it
        // back.
        prepared->setInt32(0, enabled ? 1 : 0);
        prepared->setInt32(1, receiverId);
        prepared->executeUpdate();
        return true;
    });
}

// Returns a batch of new incidents for the given checkpoint, with the batch size bound into the
// statement. An empty result means that no rows came back; the checkpoint itself is left to the
// caller to advance.
std::vector<da::IncidentId> WebhooksDataAccess::getWebhooksIncidentsBatch(std::int32_t afterIncidentId,
                                                                          std::uint32_t batchSize)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::IncidentId> out;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NEXT_INCIDENT_BY_ID">()));
        prepared->setInt32(0, afterIncidentId);
        prepared->setUInt32(1, batchSize);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::IncidentId event;
            event.incidentId = rows->getInt32(0);
            event.groupId = webhook_rows::readIntOrZero(*rows, 1);
            // The UUID is derived from the id and the incident type, not read from the row.
            // getWebhooksIncidentChangesBatch derives it the same way, so a receiver can match a
            // change to its incident.
            event.incidentUuid =
                da::objectUuidFromId(event.incidentId, static_cast<std::int32_t>(ah::DatabaseObjectType::Incident));
            event.time = webhook_rows::readTime(*rows, 2);
            out.push_back(event);
        }
        return out;
    });
}

std::vector<da::IncidentUpdated> WebhooksDataAccess::getWebhooksIncidentChangesBatch(std::int64_t afterActionHistoryId,
                                                                                     std::uint32_t batchSize)
{
    // The lists and the statement are built once, outside the retried work, because they depend on
    // no connection.
    const std::string objectOperations = fmt::format("{},{}", webhook_rows::op(ah::ActionHistoryOperation::ObjectAdded),
                                                     webhook_rows::op(ah::ActionHistoryOperation::ObjectRemoved));
    // Created is left out of this list, as new incidents have their own stream in
    // getWebhooksIncidentsBatch.
    const std::string changeOperations =
        fmt::format("{},{},{},{},{},{},{}", webhook_rows::op(ah::ActionHistoryOperation::Deleted),
                    webhook_rows::op(ah::ActionHistoryOperation::Modified),
                    webhook_rows::op(ah::ActionHistoryOperation::AssigneeChanged),
                    webhook_rows::op(ah::ActionHistoryOperation::StatusChanged),
                    webhook_rows::op(ah::ActionHistoryOperation::SeverityChanged),
                    webhook_rows::op(ah::ActionHistoryOperation::ObjectAdded),
                    webhook_rows::op(ah::ActionHistoryOperation::ObjectRemoved));
    // The arguments fill the statement by position, so their order must follow its placeholders.
    // The comma-separated lists are passed as SqlFragment because each stands for several numbers,
    // while the others are single values.
    const auto statement = statements().formatStatement(
        dbc::sqlStatement<"GET_NEXT_AH_INCIDENT_BY_ID">(), dbc::SqlFragment(objectOperations),
        webhook_rows::op(ah::ActionHistoryOperation::Deleted), webhook_rows::op(ah::ActionHistoryOperation::Created),
        static_cast<std::int32_t>(ah::DatabaseObjectType::Incident), dbc::SqlFragment(changeOperations), 0);
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::IncidentUpdated> out;
        auto prepared = connection->prepareCachedStatement(statement);
        prepared->setInt64(0, afterActionHistoryId);
        prepared->setUInt32(1, batchSize);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::IncidentUpdated event;
            // The id is read as unsigned but kept signed, the type in which it is later stored and
            // bound as a checkpoint.
            event.actionHistoryId = static_cast<std::int64_t>(rows->getUInt64(0));
            event.incidentId = webhook_rows::readLow32(*rows, 1);
            event.operation = rows->getUInt32(2);
            event.groupId = webhook_rows::readIntOrZero(*rows, 3);
            event.incidentUuid =
                da::objectUuidFromId(event.incidentId, static_cast<std::int32_t>(ah::DatabaseObjectType::Incident));
            event.time = webhook_rows::readTime(*rows, 4);
            // The operation must already be read from the row, because it decides how the note is
            // understood.
            event.detail = webhook_rows::readIncidentChangeDetail(*rows, event.operation);
            out.push_back(std::move(event));
        }
        return out;
    });
}

std::vector<da::AlarmId> WebhooksDataAccess::getWebhooksAlarmsBatch(std::int32_t afterAlarmId, std::uint32_t batchSize)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::AlarmId> out;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_NEXT_ALARM_BY_ID">()));
        // The migration flag takes index 0, which moves the checkpoint and the batch size one
        // place further than in the other batch readers.
        prepared->setBool(0, rulesMigrated());
        prepared->setInt32(1, afterAlarmId);
        prepared->setUInt32(2, batchSize);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::AlarmId event;
            event.alarmId = rows->getInt32(0);
            event.groupId = webhook_rows::readIntOrZero(*rows, 1);
            // Unlike an incident's UUID, a detection's is read from the row, and a NULL gives the
            // nil UUID; the rule's UUID is treated alike.
            event.alarmUuid = da::readUuidOrNil(*rows, 2);
            event.time = webhook_rows::readTime(*rows, 3);
            event.ruleGuid = da::readUuidOrNil(*rows, 4);
            out.push_back(event);
        }
        return out;
    });
}

std::vector<da::AlarmModificationInfo>
WebhooksDataAccess::getWebhooksAlarmChangesBatch(std::int64_t afterActionHistoryId, std::uint32_t batchSize)
{
    // The object type and the two operation numbers are written into the statement; only the
    // checkpoint and the batch size remain to be bound.
    const auto statement = statements().formatStatement(dbc::sqlStatement<"GET_NEXT_AH_ALARM_BY_ID">(),
                                                        static_cast<std::int32_t>(ah::DatabaseObjectType::Alarm),
                                                        webhook_rows::op(ah::ActionHistoryOperation::Unresolved),
                                                        webhook_rows::op(ah::ActionHistoryOperation::PriorityChanged));
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::AlarmModificationInfo> out;
        auto prepared = connection->prepareCachedStatement(statement);
        prepared->setInt64(0, afterActionHistoryId);
        prepared->setUInt32(1, batchSize);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::AlarmModificationInfo event;
            event.actionHistoryId = static_cast<std::int64_t>(rows->getUInt64(0));
            event.alarmId = webhook_rows::readLow32(*rows, 1);
            event.operation = rows->getUInt32(2);
            event.groupId = webhook_rows::readIntOrZero(*rows, 3);
            // The UUID sits at column 4 and the time at column 5, whereas the incident changes
            // have their time at column 4, so the two loops cannot share one reader as they stand.
            event.alarmUuid = da::readUuidOrNil(*rows, 4);
            event.time = webhook_rows::readTime(*rows, 5);
            out.push_back(event);
        }
        return out;
    });
}

// Finds an alarm checkpoint from an id and a time; nothing is returned when no alarm fits, and the
// caller then has no new position to move to.
std::optional<std::int32_t> WebhooksDataAccess::getNextAlarmIdNewerThan(std::int32_t afterId, time_point since)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        return webhook_rows::readFirstCheckpoint(
            connection, statements().getStatement(dbc::sqlStatement<"GET_NEXT_ALARM_ID_NEWER_THAN">()), afterId, since);
    });
}

// The 64-bit id selects the wide branch of readFirstCheckpoint. The result can serve both change
// streams, since both count in action-history ids.
std::optional<std::int64_t> WebhooksDataAccess::getNextActionHistoryIdNewerThan(std::int64_t afterId, time_point since)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        return webhook_rows::readFirstCheckpoint(
            connection, statements().getStatement(dbc::sqlStatement<"GET_NEXT_AH_ID_NEWER_THAN">()), afterId, since);
    });
}

// The incident counterpart of getNextAlarmIdNewerThan, with a 32-bit id.
std::optional<std::int32_t> WebhooksDataAccess::getNextIncidentIdNewerThan(std::int32_t afterId, time_point since)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        return webhook_rows::readFirstCheckpoint(
            connection, statements().getStatement(dbc::sqlStatement<"GET_NEXT_INCIDENT_ID_NEWER_THAN">()), afterId,
            since);
    });
}

}  // namespace da
