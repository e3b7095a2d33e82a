/*
 * Maps the matchers' reads and writes onto prepared statements from the catalogue. The methods
 * follow one path: prepare gets the statement by its id, parameters are bound by position from 0,
 * and rows are copied into the matchers' records or the update is run. Columns and parameters are
 * known by number only, so the order here must agree with the statement texts. Spans and intervals
 * are stored in seconds but held in ticks in memory, and are converted at this boundary. Rule id,
 * hash and computer id together name one aggregation's count, kept alarms and evaluation states.
 */
#include "rules/matchers/SqlMatchesStore.h"

#include <map>
#include <utility>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlStatementId.h"

namespace vqr
{

namespace sql_matches_store_detail
{

// The kind of rule evaluation states that threshold incidents keep.
constexpr std::int32_t kThresholdStates = 2;

// A NULL column leaves the value-initialised hash, so a match stored without one still gets a key.
AggregationHash readHash(dbc::ResultSet& row, std::uint32_t column)
{
    AggregationHash hash{};
    if (!row.isNull(column))
        row.getBytes(column, hash.data(), hash.size());
    return hash;
}

std::string readText(dbc::ResultSet& row, std::uint32_t column)
{
    return row.isNull(column) ? std::string() : row.getString(column);
}

// Gives the decimal digits of a number column, so that it can sit beside the text fields in the
// alarm array; NULL becomes empty text, not "0".
std::string readNumberText(dbc::ResultSet& row, std::uint32_t column)
{
    return row.isNull(column) ? std::string() : std::to_string(row.getInt64(column));
}

// Binds the three key values side by side, the hash at first + 1 and the computer id at first + 2.
// With the key at 0 the next free parameter is 3, which storeAlarmForRule uses;
// getThresholdEvalStates puts the state kind at 0 and the key at 1 to 3.
void bindKey(dbc::PreparedStatement& statement, std::uint32_t first, std::int32_t ruleId, const AggregationHash& hash,
             std::int32_t computerId)
{
    statement.setInt32(first, ruleId);
    statement.setBytes(first + 1, hash.data(), hash.size());
    statement.setInt32(first + 2, computerId);
}

}  // namespace sql_matches_store_detail

SqlMatchesStore::SqlMatchesStore(std::shared_ptr<dbc::Connection> connection,
                                 const dbc::ISqlStatementsHandler& statements)
    : m_statements(statements), m_connection(std::move(connection))
{
}

SqlMatchesStore::~SqlMatchesStore() = default;

// Looks the text up by id and prepares it on the store's one connection, so all the statements of
// a store go through that connection.
std::shared_ptr<dbc::PreparedStatement> SqlMatchesStore::prepare(ESqlStatement statement)
{
    return m_connection->prepareCachedStatement(m_statements.getStatement(statement));
}

// Starts from a default-constructed Cardinality and sets only the indexes that have a usable row,
// so a rule without rows gets the defaults. Rows (0, 5) and (2, 0) set index 0 to 5 and leave
// index 2 alone.
threshold::Cardinality SqlMatchesStore::cardinalityOf(std::int32_t ruleId)
{
    threshold::Cardinality cardinality;
    auto statement = prepare(dbc::sqlStatement<"GET_CARDINALITY">());
    statement->setInt32(0, ruleId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    while (rows && rows->next())
    {
        const std::int32_t index = rows->getInt32(0);
        const std::int32_t value = rows->getInt32(1);
        // A stored 0 or a negative number would make every window pass or none: the rule reader refuses
        // them, so a row like that is not ours and is left at the default.
        if (index >= 0 && value > 0)
            cardinality.set(static_cast<std::size_t>(index), static_cast<std::uint32_t>(value));
    }
    return cardinality;
}

// Works in two steps: the rows are first collected with keys that still lack their cardinality,
// then each key is completed and its hit filed in the map. False means that the query gave no
// result set; a result without rows returns true and adds nothing.
bool SqlMatchesStore::getThresholdHits(threshold::ThresholdHitMap& hits)
{
    using namespace sql_matches_store_detail;
    auto statement = prepare(dbc::sqlStatement<"GET_VQR_MATCHES">());
    statement->setInt32(0, thresholdMatchKind);
    dbc::ResultSetPtr rows = statement->executeQuery();
    if (!rows)
        return false;
    // Holds what cardinalityOf returned, so a rule is queried once per call however many hits it
    // has.
    std::map<std::int32_t, threshold::Cardinality> cardinalities;
    std::vector<std::pair<threshold::ThresholdHitKey, threshold::StoredThresholdHit>> read;
    while (rows->next())
    {
        threshold::ThresholdHitKey key;
        key.ruleId = rows->getInt32(1);
        key.hash = readHash(*rows, 4);
        key.count = rows->getUInt32(7);
        // The column holds seconds and the key holds ticks of 100 ns: 60 becomes 600,000,000.
        key.interval = rows->getInt64(8) * utils::kTicksPerSecond;
        key.computerId = rows->getInt32(9);
        threshold::StoredThresholdHit hit;
        hit.id = rows->getInt64(0);
        hit.alarmId = rows->getInt32(2);
        hit.time = rows->getInt64(3);
        hit.alarm = {readText(*rows, 10),       readText(*rows, 11),       readNumberText(*rows, 12),
                     readNumberText(*rows, 13), readNumberText(*rows, 14), readText(*rows, 15),
                     readText(*rows, 16),       readText(*rows, 17),       std::string()};
        // A stored 0 counts as no value here, just like NULL: the entry then stays empty, where
        // readNumberText would have given "0".
        if (!rows->isNull(18) && rows->getInt32(18) != 0)
            hit.alarm[8] = std::to_string(rows->getInt32(18));
        read.emplace_back(std::move(key), std::move(hit));
    }
    rows.reset();
    // The cardinality is read once the matches are: one statement's rows are read to the end first.
    for (auto& [key, hit] : read)
    {
        auto found = cardinalities.find(key.ruleId);
        if (found == cardinalities.end())
            found = cardinalities.emplace(key.ruleId, cardinalityOf(key.ruleId)).first;
        // The cardinality is part of the key, so it has to be set before the lookup: a key cannot
        // be changed once it is in the map.
        key.cardinality = found->second;
        hits[key].insert(std::move(hit));
    }
    return true;
}

// Runs the same query as getThresholdHits for the other kind of match. No second query is needed
// to complete a key, so each row goes straight into the map. Columns 5 and 6, the rule's number of
// steps and the step of this event, are read only here, and column 7 is the number of complete
// runs the rule asks for.
bool SqlMatchesStore::getSequenceSteps(sequence::SequenceStepMap& steps)
{
    using namespace sql_matches_store_detail;
    auto statement = prepare(dbc::sqlStatement<"GET_VQR_MATCHES">());
    statement->setInt32(0, sequenceMatchKind);
    dbc::ResultSetPtr rows = statement->executeQuery();
    if (!rows)
        return false;
    while (rows->next())
    {
        sequence::SequenceStepKey key;
        key.ruleId = rows->getInt32(1);
        key.hash = readHash(*rows, 4);
        key.stepCount = rows->getInt32(5);
        key.targetMatchCount = rows->getUInt32(7);
        key.maxSpan = rows->getInt64(8) * utils::kTicksPerSecond;
        key.computerId = rows->getInt32(9);
        sequence::StoredStepEvent event;
        event.id = rows->getInt64(0);
        event.alarmId = rows->getInt32(2);
        event.time = rows->getInt64(3);
        event.step = rows->getInt32(6);
        steps[key].insert(event);
    }
    return true;
}

// Adds to the states the caller passes in and returns whether the query gave at least one row; a
// missing result set and an empty one both give false.
bool SqlMatchesStore::getThresholdEvalStates(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                             threshold::EvaluationStates& states)
{
    using namespace sql_matches_store_detail;
    auto statement = prepare(dbc::sqlStatement<"GET_VQR_RULE_EVAL_STATES">());
    statement->setInt32(0, kThresholdStates);
    bindKey(*statement, 1, ruleId, hash, computerId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    bool any = false;
    while (rows && rows->next())
    {
        threshold::EvaluationState state;
        state.incidentId = rows->getInt32(0);
        state.interval = rows->getInt64(1) * utils::kTicksPerSecond;
        // The range is read and written unscaled, unlike the interval above.
        state.range = {rows->getInt64(2), rows->getInt64(3)};
        states.insert(state);
        any = true;
    }
    return any;
}

// Only the range carries new values; the other parameters say which state is meant. The incident
// id stands between the rule id and the hash, so bindKey, which needs its three values adjacent,
// cannot be used.
void SqlMatchesStore::updateThresholdEvalState(std::int32_t ruleId, std::int32_t incidentId,
                                               const AggregationHash& hash, std::int32_t computerId,
                                               const threshold::EvaluationRange& range)
{
    auto statement = prepare(dbc::sqlStatement<"UPDATE_VQR_RULE_EVAL_STATE">());
    statement->setInt64(0, range.start);
    statement->setInt64(1, range.end);
    statement->setInt32(2, sql_matches_store_detail::kThresholdStates);
    statement->setInt32(3, ruleId);
    statement->setInt32(4, incidentId);
    statement->setBytes(5, hash.data(), hash.size());
    statement->setInt32(6, computerId);
    statement->executeUpdate();
}

// Only the presence of a row counts; none of its columns is read.
bool SqlMatchesStore::getAlarmInfoForIncident(std::int32_t alarmId)
{
    auto statement = prepare(dbc::sqlStatement<"GET_ALARM_INFO_FOR_INCIDENT">());
    statement->setInt32(0, alarmId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    return rows && rows->next();
}

// False when no row was changed. countSequence then stops before it clears anything, which leaves
// the run for the next pass.
bool SqlMatchesStore::increaseRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId)
{
    auto statement = prepare(dbc::sqlStatement<"INCREMENT_VQR_RULE_MATCH_COUNT">());
    sql_matches_store_detail::bindKey(*statement, 0, ruleId, hash, computerId);
    return statement->executeUpdate() > 0;
}

// Sets count only when it returns true; without a row the caller's value stays as it was.
bool SqlMatchesStore::getRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                        std::int32_t& count)
{
    auto statement = prepare(dbc::sqlStatement<"GET_VQR_RULE_MATCH_COUNT">());
    sql_matches_store_detail::bindKey(*statement, 0, ruleId, hash, computerId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    if (!rows || !rows->next())
        return false;
    count = rows->getInt32(0);
    return true;
}

void SqlMatchesStore::clearRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId)
{
    auto statement = prepare(dbc::sqlStatement<"DELETE_VQR_MATCH_COUNT">());
    sql_matches_store_detail::bindKey(*statement, 0, ruleId, hash, computerId);
    statement->executeUpdate();
}

void SqlMatchesStore::storeAlarmForRule(std::int32_t ruleId, std::int32_t alarmId, std::int32_t computerId,
                                        const AggregationHash& hash)
{
    auto statement = prepare(dbc::sqlStatement<"INSERT_VQR_RULE_TRIGGERING_ALARM">());
    sql_matches_store_detail::bindKey(*statement, 0, ruleId, hash, computerId);
    statement->setInt32(3, alarmId);
    statement->executeUpdate();
}

// Appends without emptying alarmIds, and countSequence relies on that: the run's own alarms are
// already in it. With 7 passed in and 3 and 5 stored, the vector ends up holding all three.
void SqlMatchesStore::getStoredAlarmsForRule(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                             std::vector<std::int32_t>& alarmIds)
{
    auto statement = prepare(dbc::sqlStatement<"GET_VQR_RULE_TRIGGERING_ALARMS">());
    sql_matches_store_detail::bindKey(*statement, 0, ruleId, hash, computerId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    while (rows && rows->next())
        alarmIds.push_back(rows->getInt32(0));
}

void SqlMatchesStore::deleteStoredAlarmsForRule(std::int32_t ruleId, const AggregationHash& hash,
                                                std::int32_t computerId)
{
    auto statement = prepare(dbc::sqlStatement<"DELETE_VQR_RULE_TRIGGERING_ALARMS">());
    sql_matches_store_detail::bindKey(*statement, 0, ruleId, hash, computerId);
    statement->executeUpdate();
}

// Takes the id of the match itself, which the readers get from column 0, and not the alarm id.
void SqlMatchesStore::clearMatch(std::int64_t matchId)
{
    auto statement = prepare(dbc::sqlStatement<"CLEAR_VQR_MATCH">());
    statement->setInt64(0, matchId);
    statement->executeUpdate();
}

// Runs one prepared statement again for each rule. All the rules get the same id, even those whose
// own matches end lower: for rules 4 and 9 and id 120, both are set to 120. An empty set writes
// nothing.
void SqlMatchesStore::setMaxProcessedId(const std::set<std::int32_t>& ruleIds, std::int64_t matchId)
{
    auto statement = prepare(dbc::sqlStatement<"SET_VQR_MAX_PROCESSED_ID">());
    for (std::int32_t ruleId : ruleIds)
    {
        statement->setInt32(0, ruleId);
        statement->setInt64(1, matchId);
        statement->executeUpdate();
    }
}

bool SqlMatchesStore::getRuleActions(std::int32_t ruleId, std::uint32_t& actions)
{
    auto statement = prepare(dbc::sqlStatement<"GET_RULE_ACTIONS">());
    statement->setInt32(0, ruleId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    if (!rows || !rows->next() || rows->isNull(0))
        return false;
    // Read as 64 bits and then narrowed, so flags that include the top bit, stored as 2147483648,
    // are still read whole; a signed 32-bit value ends at 2147483647.
    actions = static_cast<std::uint32_t>(rows->getInt64(0));
    return true;
}

// A NULL name counts as unreadable, and takeRuleActions then writes no events; an empty name is
// accepted.
bool SqlMatchesStore::getRuleName(std::int32_t ruleId, std::string& name)
{
    auto statement = prepare(dbc::sqlStatement<"GET_RULE_NAME_BY_RULE_ID">());
    statement->setInt32(0, ruleId);
    dbc::ResultSetPtr rows = statement->executeQuery();
    if (!rows || !rows->next() || rows->isNull(0))
        return false;
    name = rows->getString(0);
    return true;
}

// Parameters 1 to 9 carry the values that GET_VQR_MATCHES gives back in columns 1 to 9. Number 0
// differs: it is the kind here and the match id there.
void SqlMatchesStore::insertMatch(const PendingMatch& match)
{
    auto statement = prepare(dbc::sqlStatement<"INSERT_VQR_MATCH_EVENT">());
    statement->setInt32(0, match.kind);
    statement->setInt32(1, match.ruleId);
    statement->setInt32(2, match.alarmId);
    statement->setInt64(3, match.time);
    if (match.hash)
        statement->setBytes(4, match.hash->data(), match.hash->size());
    else
        statement->setNullBinary(4);
    statement->setInt32(5, match.stepCount);
    statement->setInt32(6, match.stepIndex);
    statement->setInt32(7, match.matchCount);
    // Already in seconds, the unit the readers multiply by kTicksPerSecond, so it is bound as it
    // is.
    statement->setInt32(8, match.spanSeconds);
    statement->setInt32(9, match.computerId);
    statement->executeUpdate();
}

// Writes one row per index, defaults included, in the index and value form that cardinalityOf
// reads back.
void SqlMatchesStore::insertCardinality(std::int32_t ruleId, const threshold::Cardinality& cardinality)
{
    auto statement = prepare(dbc::sqlStatement<"INSERT_CARDINALITY">());
    for (std::size_t index = 0; index < cardinality.values.size(); ++index)
    {
        statement->setInt32(0, ruleId);
        statement->setInt32(1, static_cast<std::int32_t>(index));
        statement->setInt32(2, static_cast<std::int32_t>(cardinality.values[index]));
        statement->executeUpdate();
    }
}

void SqlMatchesStore::insertThresholdEvalState(std::int32_t ruleId, std::int32_t incidentId,
                                               const AggregationHash& hash, std::int32_t computerId,
                                               std::int64_t interval, const threshold::EvaluationRange& range)
{
    auto statement = prepare(dbc::sqlStatement<"INSERT_VQR_RULE_EVAL_STATE">());
    statement->setInt32(0, sql_matches_store_detail::kThresholdStates);
    statement->setInt32(1, ruleId);
    statement->setInt32(2, incidentId);
    statement->setBytes(3, hash.data(), hash.size());
    statement->setInt32(4, computerId);
    // Ticks become whole seconds and a fraction is dropped: 605,000,000 is stored as 60 and read
    // back as 600,000,000.
    statement->setInt32(5, static_cast<std::int32_t>(interval / utils::kTicksPerSecond));
    statement->setInt64(6, range.start);
    statement->setInt64(7, range.end);
    statement->executeUpdate();
}

// Asks the supplier for a connection at each call, so it is the supplier that decides whether
// stores share one.
std::unique_ptr<IMatchesStore> SqlMatchesStoreFactory::create()
{
    return std::make_unique<SqlMatchesStore>(m_connections(), m_statements);
}

}  // namespace vqr
