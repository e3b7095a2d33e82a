/*
 * Gives the matcher tests their shared ground: a database that lives for a whole suite, helpers
 * that insert rules, alarms and pending matches, and writers that keep emitted events in memory. A
 * test fills the tables, hands collaborators() to a matcher, runs it, and then compares the
 * recorded events, the log text and the rows left over. The database outlives a single test, so
 * SetUp empties the tables, while the recorder and the store belong to one test object. The
 * matcher reads through connections of its own, so rows inserted by the helpers reach it by way of
 * the database.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/BaseEvent.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleHitCount.h"
#include "rules/matchers/MatcherBase.h"
#include "rules/matchers/SqlMatchesStore.h"
#include "rules/model/RuleActions.h"
#include "support/FakeTimeSource.h"
#include "support/ShippedCatalogue.h"
#include "support/ShippedDataAccess.h"

namespace vqtest
{

// The events the matchers hand to the computers' events writers, in order, each with the computer its
// writer was made for, and the flushes.
class RecordingWriters
{
public:
    struct Written
    {
        std::int32_t computerId = 0;
        events::EventPtr event;
    };

    // The returned function and the writers it makes hold a pointer or reference to this recorder,
    // so the recorder must outlive them and must not be moved.
    vqr::EventsWriterFactory factory()
    {
        return [this](std::int32_t computerId) -> std::unique_ptr<events::IEventsConsumer> {
            return std::make_unique<Writer>(*this, computerId);
        };
    }

    // The pointers refer to events the recorder owns, so they must not be used after clear().
    // Order is that of writing, across computers, which lets tests compare results by index.
    template <typename T>
    std::vector<std::pair<std::int32_t, const T*>> ofType() const
    {
        std::vector<std::pair<std::int32_t, const T*>> found;
        for (const Written& written : m_written)
            if (const auto* typed = dynamic_cast<const T*>(written.event.get()))
                found.emplace_back(written.computerId, typed);
        return found;
    }

    std::size_t size() const noexcept { return m_written.size(); }
    int flushes() const noexcept { return m_flushes; }
    // Needed between the cases of a table-driven test, because those cases share one test object
    // and would otherwise see the events of earlier cases.
    void clear()
    {
        m_written.clear();
        m_flushes = 0;
    }

private:
    // Writers keep no events themselves: they append to the owner's one list, so the order between
    // different computers survives and the events remain after a writer is destroyed.
    class Writer : public events::IEventsConsumer
    {
    public:
        Writer(RecordingWriters& owner, std::int32_t computerId) : m_owner(owner), m_computerId(computerId) {}
        bool consume(events::BaseEvent& event) override
        {
            // The event arrives by reference and belongs to the caller, so a clone is stored to be
            // inspected after the pass.
            m_owner.m_written.push_back({m_computerId, event.clone()});
            return true;
        }
        void flush() override { ++m_owner.m_flushes; }

    private:
        RecordingWriters& m_owner;
        std::int32_t m_computerId;
    };

    std::vector<Written> m_written;
    int m_flushes = 0;
};

// The alarm ids an incident report carries.
inline std::vector<std::int32_t> reportedAlarmIds(const events::ReportIncidentEvent& report)
{
    std::vector<std::int32_t> ids;
    for (const events::AlarmReference& alarm : report.alarms)
        ids.push_back(std::get<std::int32_t>(alarm));
    return ids;
}

// A test database with the shipped schema, the stored-matches store over it and recording writers.
class MatchersDatabaseTest : public ::testing::Test
{
protected:
    static constexpr std::int32_t kComputer = 5;
    static constexpr std::int64_t kSecond = utils::kTicksPerSecond;
    // 2026-12-10 10:00:00 UTC in ticks since 1970.
    static constexpr std::int64_t kStart = 1796896800 * kSecond;

    // Runs once before the first test object of the suite is built, which matters because the
    // stores member already dereferences the catalogue during construction.
    static void SetUpTestSuite()
    {
        data = std::make_unique<ShippedDataAccess>("matchers");
        catalogue = shippedMySqlCatalogue();
    }
    static void TearDownTestSuite()
    {
        catalogue.reset();
        data.reset();
    }

    // Rows outlive a test, so each test begins by deleting them. Table-driven tests also call this
    // by hand for each case. DELETE does not restart MySQL's auto-increment numbering, so tests
    // read match ids back instead of expecting them to begin at 1. Recorded events are not touched
    // here.
    void SetUp() override
    {
        for (const char* table : {"vqr_matches", "vqr_rule_match_counts", "vqr_rule_triggering_alarms",
                                  "vqr_rule_eval_states", "vqr_max_processed_ids", "vqr_rule_cardinality", "rules",
                                  "alarms", "processes", "processes_command_lines", "process_owners"})
            data->query(std::string("DELETE FROM ") + table);
        data->log.clear();
    }

    // Created on first use and then kept for the life of the test object, so repeated SetUp calls
    // go on using the same connection.
    vqr::SqlMatchesStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<vqr::SqlMatchesStore>(data->create().core().getConnection(), *catalogue);
        return *m_store;
    }

    // The writer factory points back into this fixture, so a matcher built from the result must
    // not outlive the test object.
    vqr::MatcherBase::Collaborators collaborators() { return {data->log, stores, writers.factory(), clock}; }

    // By default both action bits are set, so a match yields an incident report and a hit count.
    // With triggerDetection alone, only the hit count is expected.
    void addRule(std::int32_t ruleId, const std::string& name,
                 std::uint32_t actions = rules::actions::reportIncident | rules::actions::triggerDetection)
    {
        data->query("INSERT INTO rules (id, family_id, name, xml, actions) VALUES (" + std::to_string(ruleId) + ", " +
                    std::to_string(ruleId) + ", '" + name + "', '<rule/>', " + std::to_string(actions) + ")");
    }

    // A stored alarm of the rule on the computer, for a process with the given id when one is given.
    void addAlarm(std::int32_t alarmId, std::int32_t ruleId, std::int64_t processId = 0,
                  std::int32_t computerId = kComputer)
    {
        // The alarm's rule_name is 'rule N', unlike the name given to addRule, so a test on a
        // report's rule name can tell which of the two was used.
        data->query("INSERT INTO alarms (id, created, client_id, rule_id, process_id, rule_name) VALUES (" +
                    std::to_string(alarmId) + ", NOW(3), " + std::to_string(computerId) + ", " +
                    std::to_string(ruleId) + ", " + std::to_string(processId) + ", 'rule " + std::to_string(ruleId) +
                    "')");
    }

    // The time is in ticks but the interval is in seconds. The needed count and the interval are
    // stored with each hit, so hits meant for one window should be given the same values.
    void addThresholdHit(std::int32_t ruleId, std::int32_t alarmId, std::int64_t time, std::int32_t count,
                         std::int32_t intervalSeconds, std::optional<vqr::AggregationHash> hash = std::nullopt)
    {
        vqr::SqlMatchesStore::PendingMatch match;
        match.kind = vqr::SqlMatchesStore::thresholdMatchKind;
        match.ruleId = ruleId;
        match.alarmId = alarmId;
        match.time = time;
        match.hash = hash;
        match.matchCount = count;
        match.spanSeconds = intervalSeconds;
        match.computerId = kComputer;
        store().insertMatch(match);
    }

    // Steps count from 0, so a sequence of 3 steps uses 0, 1 and 2.
    void addStep(std::int32_t ruleId, std::int32_t alarmId, std::int32_t step, std::int64_t time,
                 std::int32_t stepCount, std::int32_t spanSeconds, std::int32_t targetCount = 1)
    {
        vqr::SqlMatchesStore::PendingMatch match;
        match.kind = vqr::SqlMatchesStore::sequenceMatchKind;
        match.ruleId = ruleId;
        match.alarmId = alarmId;
        match.time = time;
        match.stepCount = stepCount;
        match.stepIndex = step;
        // For a sequence, this field holds how many complete sequences are needed before the
        // actions are taken. For a threshold, it holds the number of hits.
        match.matchCount = targetCount;
        match.spanSeconds = spanSeconds;
        match.computerId = kComputer;
        store().insertMatch(match);
    }

    // The alarm ids of the matches still pending, in the order they were stored.
    std::string pendingAlarms() const { return data->query("SELECT alarm_id FROM vqr_matches ORDER BY id"); }

    static std::unique_ptr<ShippedDataAccess> data;
    static std::unique_ptr<dbc::SqlStatementsHandler> catalogue;

    // One hour after kStart, so the stored matches, which lie within minutes of kStart, are in the
    // past for the matcher.
    FakeTimeSource clock{utils::TimePoint(utils::Ticks(kStart + 3600 * kSecond))};
    // Each call opens another connection, separate from the one store() holds. The lambda needs no
    // capture because data is static.
    vqr::SqlMatchesStoreFactory stores{[] { return data->create().core().getConnection(); }, *catalogue};
    RecordingWriters writers;

private:
    std::unique_ptr<vqr::SqlMatchesStore> m_store;
};

// Inline, so that several test sources can include this header without defining the statics twice.
// Suites derived from the fixture share them, and each suite fills them at its start and resets
// them at its end.
inline std::unique_ptr<ShippedDataAccess> MatchersDatabaseTest::data;
inline std::unique_ptr<dbc::SqlStatementsHandler> MatchersDatabaseTest::catalogue;

}  // namespace vqtest
