#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/utils/Ticks.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IEventSearchData.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "support/StatementRecordingConnection.h"
#include "support/TempDir.h"
#include "tasks/search/SearchTask.h"
#include "tests/tasks/search/FoundSearchRows.h"
#include "tests/tasks/search/StoredSearches.h"

namespace vqtest
{

// A search task whose steps a test drives one at a time, as the manager's thread would.
class SteppedSearch : public tasks::SearchTask
{
public:
    using SearchTask::finish;
    using SearchTask::initialize;
    using SearchTask::runLoopBody;
    using SearchTask::SearchTask;
};

// Search tasks over fakes of the areas they call: the stored searches, the searches' statements with the count
// of what they found, and the tables' id ranges (the same for every table unless a test answers otherwise). Each
// step gets a connection of its own, as each of the manager's threads has, that keeps the plain SQL the task runs
// itself.
class SearchTaskOnFakes : public ::testing::Test
{
protected:
    // 2026-12-16 10:00 UTC.
    static constexpr utils::TimePoint kStart{utils::Ticks(1'797'415'200LL * utils::kTicksPerSecond)};

    void configure(const std::string& ini)
    {
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    // The first and last id of the tables, as their range reads.
    void tableIds(std::int64_t first, std::int64_t last)
    {
        server->script.answer("getMinMax", std::optional<std::pair<std::int64_t, std::int64_t>>({first, last}));
    }

    tasks::SearchTask::Data data()
    {
        return {[this] {
                    return std::make_tuple(std::shared_ptr<da::IBackgroundTasksData>(stored),
                                           std::shared_ptr<da::IEventSearchData>(rows),
                                           std::shared_ptr<da::IDatabaseServerData>(server));
                },
                [this] {
                    auto connection = std::make_shared<StatementRecordingConnection>();
                    std::lock_guard lock(m_connectionsMutex);
                    m_connections.push_back(connection);
                    return std::shared_ptr<dbc::Connection>(connection);
                }};
    }

    std::vector<std::shared_ptr<StatementRecordingConnection>> connections()
    {
        std::lock_guard lock(m_connectionsMutex);
        return m_connections;
    }

    // The stored search, prepared to run its first step.
    std::unique_ptr<SteppedSearch> open(int id, bool restart)
    {
        auto task = std::make_unique<SteppedSearch>(id, restart, data(), log, *configuration, *statements, clock);
        auto record = stored->getBackgroundTask(id, true);
        task->initialize(record.get(), restart);
        return task;
    }

    bool hasErrors() const
    {
        for (const auto& [level, text] : log.lines())
            if (level >= Error)
                return true;
        return false;
    }

    TempDir dir;
    RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::unique_ptr<dbc::SqlStatementsHandler> statements = shippedMySqlCatalogue();
    FakeTimeSource clock{kStart};
    std::shared_ptr<StoredSearches> stored = std::make_shared<StoredSearches>();
    std::shared_ptr<FoundSearchRows> rows = std::make_shared<FoundSearchRows>();
    std::shared_ptr<FakeDatabaseServerData> server = std::make_shared<FakeDatabaseServerData>();

private:
    std::mutex m_connectionsMutex;
    std::vector<std::shared_ptr<StatementRecordingConnection>> m_connections;
};

}  // namespace vqtest
