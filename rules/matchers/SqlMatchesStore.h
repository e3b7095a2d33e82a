/*
 * Gives the matchers their stored matches from the database, through a store and the factory that
 * makes it. A matching pass creates a store for itself and takeRuleActions creates another, so
 * stores are short-lived while the factory stays. A store shares ownership of its connection but
 * only refers to the statement catalogue, which must outlive the factory and its stores. The
 * insert methods are not overrides: they write the rows that the reading methods turn into keys,
 * hits, steps and states.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "rules/matchers/IMatchesStore.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
class PreparedStatement;
}  // namespace dbc

// Declared with its underlying type, so it can be passed by value without the list of statements;
// the type must be the same as in the enum's definition.
enum class ESqlStatement : std::int32_t;

namespace vqr
{

// The stored matches in the server's database, through the statement catalogue, all on one connection.
class SqlMatchesStore : public IMatchesStore
{
public:
    SqlMatchesStore(std::shared_ptr<dbc::Connection> connection, const dbc::ISqlStatementsHandler& statements);
    ~SqlMatchesStore() override;

    bool getThresholdHits(threshold::ThresholdHitMap& hits) override;
    bool getSequenceSteps(sequence::SequenceStepMap& steps) override;
    bool getThresholdEvalStates(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                threshold::EvaluationStates& states) override;
    void updateThresholdEvalState(std::int32_t ruleId, std::int32_t incidentId, const AggregationHash& hash,
                                  std::int32_t computerId, const threshold::EvaluationRange& range) override;
    bool getAlarmInfoForIncident(std::int32_t alarmId) override;
    bool increaseRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId) override;
    bool getRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                           std::int32_t& count) override;
    void clearRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId) override;
    void storeAlarmForRule(std::int32_t ruleId, std::int32_t alarmId, std::int32_t computerId,
                           const AggregationHash& hash) override;
    void getStoredAlarmsForRule(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                std::vector<std::int32_t>& alarmIds) override;
    void deleteStoredAlarmsForRule(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId) override;
    void clearMatch(std::int64_t matchId) override;
    void setMaxProcessedId(const std::set<std::int32_t>& ruleIds, std::int64_t matchId) override;
    bool getRuleActions(std::int32_t ruleId, std::uint32_t& actions) override;
    bool getRuleName(std::int32_t ruleId, std::string& name) override;

    // Stores one pending match the way the event store keeps them (kind 1 a sequence step, 2 a threshold
    // hit), and a threshold's cardinality and an incident's evaluation state: what the matchers read.
    struct PendingMatch
    {
        std::int32_t kind = 0;
        std::int32_t ruleId = 0;
        std::int32_t alarmId = 0;
        std::int64_t time = 0;  // ticks
        std::optional<AggregationHash> hash;
        // The step count and index matter for a sequence step only; getThresholdHits does not read
        // them.
        std::int32_t stepCount = 0;
        std::int32_t stepIndex = 0;
        // For a sequence, the number of complete runs at which the actions are taken; for a
        // threshold, the count in its key.
        std::int32_t matchCount = 1;
        // In seconds, unlike time: the longest span of a sequence or the interval of a threshold.
        // A 60 here is read back as 600,000,000 ticks.
        std::int32_t spanSeconds = 0;
        std::int32_t computerId = 0;
    };
    void insertMatch(const PendingMatch& match);
    void insertCardinality(std::int32_t ruleId, const threshold::Cardinality& cardinality);
    void insertThresholdEvalState(std::int32_t ruleId, std::int32_t incidentId, const AggregationHash& hash,
                                  std::int32_t computerId, std::int64_t interval,
                                  const threshold::EvaluationRange& range);

    // These values are both stored with a match and bound as the filter when matches are read, so
    // changing one would hide the rows already stored under it.
    static constexpr std::int32_t sequenceMatchKind = 1;
    static constexpr std::int32_t thresholdMatchKind = 2;

private:
    std::shared_ptr<dbc::PreparedStatement> prepare(ESqlStatement statement);
    threshold::Cardinality cardinalityOf(std::int32_t ruleId);

    const dbc::ISqlStatementsHandler& m_statements;
    std::shared_ptr<dbc::Connection> m_connection;
};

// Each store on a connection that `connections` hands out when the store is made.
class SqlMatchesStoreFactory : public IMatchesStoreFactory
{
public:
    using ConnectionSupplier = std::function<std::shared_ptr<dbc::Connection>()>;

    // Keeps the supplier without calling it; a connection is first asked for in create.
    SqlMatchesStoreFactory(ConnectionSupplier connections, const dbc::ISqlStatementsHandler& statements)
        : m_connections(std::move(connections)), m_statements(statements)
    {
    }

    std::unique_ptr<IMatchesStore> create() override;

private:
    ConnectionSupplier m_connections;
    const dbc::ISqlStatementsHandler& m_statements;
};

}  // namespace vqr
