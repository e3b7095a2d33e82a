// Automatic exclusions and learning mode: rule information, unique exclusion names and the groups a
// learning period watches.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/access/AutoExclusionsDataAccess.h"
#include "db/access/CallTempTable.h"
#include "db/access/NoisyClientsEventData.h"
#include "db/access/RuleInfoForAutoexclusion.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

// Empty when the rule has no row, so callers must check before using the info.
std::optional<da::RuleInfoForAutoexclusion> AutoExclusionsDataAccess::getRuleInfoForAutoexclusion(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::RuleInfoForAutoexclusion> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_INFO_FOR_AUTOEXCLUSION">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::RuleInfoForAutoexclusion info;
        info.ruleId = rows->getInt32(0);
        info.ruleFamilyId = rows->getInt32(1);
        info.ruleName = rows->getString(2);
        info.ruleXml = rows->getString(3);
        // Only the first row fills the info; further rows are read to the end and dropped.
        while (rows->next())
        {
        }
        return info;
    });
}

// Gives the stored counter for the name, or nothing when the name has none, so a returned value is
// at least 1.
std::optional<int> AutoExclusionsDataAccess::getExclusionNameCounter(const std::string& name)
{
    std::int64_t count = 0;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_NAME_COUNTER">()));
        // The statement has three placeholders for the same name, so it is bound to 0, 1 and 2.
        for (int i = 0; i < 3; ++i)
            prepared->setString(i, name);
        auto rows = prepared->executeQuery();
        // Assigned in full on each attempt; a missing row counts as 0 and so ends as an empty
        // result below.
        count = rows && rows->next() ? rows->getInt64(0) : 0;
        return true;
    });
    if (count <= 0)
        return std::nullopt;
    return static_cast<int>(count);
}

// Replaces the whole stored list with the given ids. They become one multi-row value list: 3 and 7
// give "(3),(7)". An empty list would give "()", which is no usable row, so the insert is then
// skipped and the call only clears.
void AutoExclusionsDataAccess::storeLearningModeComputers(const std::vector<std::int64_t>& computerIds)
{
    // The ids are numbers the server parsed; they are the only thing formatted into the text.
    const std::string values = fmt::format("({})", fmt::join(computerIds, "),("));
    // Clearing and inserting run in one transaction, so a failed insert does not leave the old
    // list lost and the new one missing.
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto statement = connection->createStatement();
        // The old list goes first; without this the new ids would be added to the earlier ones.
        statement->executeUpdate(statements().getStatement(dbc::sqlStatement<"CLEAR_LEARNING_MODE_COMPUTERS">()));
        if (!computerIds.empty())
            statement->executeUpdate(statements().formatStatement(dbc::sqlStatement<"INSERT_LEARNING_MODE_COMPUTERS">(),
                                                                  dbc::SqlFragment(values)));
        return true;
    });
}

void AutoExclusionsDataAccess::clearLearningModeComputers()
{
    retrySqlCall([&](dbc::Connection* connection) {
        connection->createStatement()->executeUpdate(
            statements().getStatement(dbc::sqlStatement<"CLEAR_LEARNING_MODE_COMPUTERS">()));
        return true;
    });
}

// Gives the stored ids in the order the statement returns them; an empty list when nothing is
// stored.
std::vector<std::int32_t> AutoExclusionsDataAccess::getLearningModeComputers()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Each attempt starts from nothing, so a retried read does not list an id twice.
        std::vector<std::int32_t> computerIds;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_LEARNING_MODE_COMPUTERS">()));
        while (rows && rows->next())
            computerIds.push_back(rows->getInt32(0));
        return computerIds;
    });
}

// Works in three steps on one connection: fills a temporary table with the clients picked by the
// configured limits, logs that list, then reads the processes and their event statistics for the
// same clients. The later statements depend on the table filled by the first.
da::NoisyClientsEventData
AutoExclusionsDataAccess::getLastDayNoisyClientsProcessesData(const da::AutomaticEventFilterConfiguration& config)
{
    da::NoisyClientsEventData result;
    da::NoisyClientsEventData* data = &result;
    retrySqlCall([&](dbc::Connection* connection) {
        // The entries live outside the retried call, so a new attempt must drop what a failed one
        // had already read, or processes would be listed twice.
        data->entries.clear();
        // Must stay in scope until the last read below, because the three statements that follow
        // name its table.
        const da::CallTempTable temporary(
            reporting(), *connection, statements(), "last_day_noise_clients",
            statements().getStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_COLUMNS">()).text);
        const dbc::SqlIdentifier& name = temporary.table();
        connection->createStatement()->executeUpdate(
            statements().formatStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_UPDATE">(), name,
                                         config.clientThresholdInStdDev, config.maximumNumberOfClients));

        std::string list;
        std::size_t count = 0;
        auto clients = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_LIST">(), name));
        while (clients && clients->next())
        {
            // The share is a fraction and is shown as a percentage with one decimal: 0.256 for a
            // client PC1 is logged as "PC1"(25.6%).
            fmt::format_to(std::back_inserter(list), " \"{}\"({:.1f}%)", clients->getString(0),
                           clients->getFloat(1) * 100);
            ++count;
        }
        // Logged even when no client was found, with a count of 0 and an empty list.
        reporting().info("Detected noisy clients count: {} list:{}", count, list);

        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"LAST_DAY_NOISY_CLIENTS_MODULES_AND_EVENTS_STATS">(), name,
                                         config.processPercentageOfEventsForClient));
        while (rows && rows->next())
        {
            da::NoisyClientProcess entry;
            entry.computerName = rows->getWString(0);
            entry.computerEventsShare = rows->getFloat(1);
            entry.processId = rows->getInt64(2);
            entry.fileName = rows->getWString(3);
            if (!rows->isNull(4))
                entry.optionalText4 = utils::toWideReplacing(rows->getString(4));
            if (!rows->isNull(5))
                entry.optionalText5 = utils::toWideReplacing(rows->getString(5));
            // The signer needs both its columns; with either one null the entry has no signer
            // rather than a half-filled one.
            if (!rows->isNull(6) && !rows->isNull(7))
                entry.signer = da::NoisyClientSigner{rows->getWString(6), rows->getInt32(7)};
            entry.modulePath = rows->getWString(8);
            // Both counts are raised to at least 1 because they serve as divisors below; a stored
            // 0 would otherwise divide by zero.
            const std::uint64_t processEvents = std::max<std::uint64_t>(rows->getUInt64(9), 1);
            const std::uint64_t computerEvents = std::max<std::uint64_t>(rows->getUInt64(10), 1);
            // The part of the computer's events that this process caused: 50 of 200 gives 0.25.
            entry.moduleEventsShare = static_cast<float>(processEvents) / static_cast<float>(computerEvents);
            // The shares sit in consecutive columns from 11 on, and column 16 is already the
            // computer id, so there is room for five. Each is relative to the process's own
            // events, not the computer's: with 50 process events, a count of 10 gives 0.2.
            for (std::size_t i = 0; i < entry.operationShares.size(); ++i)
                entry.operationShares[i] = static_cast<float>(rows->getUInt64(static_cast<std::uint32_t>(11 + i))) /
                                           static_cast<float>(processEvents);
            entry.computerId = rows->getInt32(16);
            entry.mountPoint = static_cast<std::uint32_t>(rows->getInt32(17));
            data->entries.push_back(std::move(entry));
        }
        return true;
    });
    return result;
}

// The number of updated rows is not looked at, so an id that matches no process passes without
// notice.
void AutoExclusionsDataAccess::markProcessAsAutoFiltered(std::int64_t processId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"MARK_PROCESS_AS_AUTO_FILTERED">()));
        prepared->setInt64(0, processId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da
