#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/TimingStatistics.h"
#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/SearchTaskInfo.h"
#include "tasks/background/UsersTask.h"
#include "tasks/search/AdvancedSearch.h"
#include "tasks/search/EventSearchSteps.h"
#include "tasks/search/ISearchStep.h"
#include "tasks/search/IdRangeCache.h"
#include "tasks/search/SearchDefinition.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{
class IBackgroundTasksData;
class IDatabaseServerData;
class IEventSearchData;
}  // namespace da

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace tasks
{

// A user's search (task type 2): searches one slice of row ids per step, moves what it found into the task's
// stored results together with its progress, and continues from the stored progress after a pause or a
// restart of the server.
class SearchTask : public UsersTask
{
public:
    struct Settings
    {
        int maxResultsCount = 10000;
        int queryStepSize = 100000;
        // 0 off, 1 aggregated, 2 detailed
        int performanceLogs = 0;
        // Ids of stored events evaluated per slice of an advanced search.
        int eventsProcessedOnce = 100000;
        EventSearchSettings eventSteps;
    };

    // What one slice of a search came to.
    struct BatchOutcome
    {
        bool finished = true;
        bool failed = false;
    };

    // The stored task, the searches' statements and buffer, and the tables' id ranges, views of one object
    // per step; and the connection the step's buffer table and transaction live on.
    struct Data
    {
        da::DataAreasSupplier<da::IBackgroundTasksData, da::IEventSearchData, da::IDatabaseServerData> areas;
        da::ConnectionSupplier connection;
    };

    // Without services an advanced search fails to start. time dates the search and measures its slices.
    SearchTask(int id, bool restart, Data data, IReporting& reporting, const utils::ConfigurationManager& configuration,
               const dbc::ISqlStatementsHandler& statements, const utils::ITimeSource& time,
               const SearchServices* services = nullptr);

    static Settings readSettings(const utils::ConfigurationManager& configuration);
    static int readPerformanceLogsMode(const utils::ConfigurationManager& configuration);

protected:
    void initialize(da::BackgroundTaskInfo* info, bool restart) override;
    bool runLoopBody() override;
    void finish(utils::Ticks elapsed) override;

private:
    // One slice of a search over computers, executables, processes, alarms or scripts; true when the search
    // has covered its whole range.
    bool runObjectSearchBatch(da::IEventSearchData& data);
    // One slice of the current step of a search over stored events; the step list is built at the first.
    BatchOutcome runEventsSearchBatch(da::IEventSearchData& data);
    void runStepBatch(ISearchStep& step, da::IEventSearchData& data);
    void startTimingStatistics();

    Data m_data;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ITimeSource& m_time;
    Settings m_settings;
    IdRangeCache m_ranges;
    IdRange* m_mainRange = nullptr;
    da::SearchTaskInfo m_record;
    SearchDefinition m_definition;
    utils::TimingStatistics m_timing;
    std::vector<std::unique_ptr<ISearchStep>> m_steps;
    const SearchServices* m_services;
    std::unique_ptr<AdvancedSearch> m_advanced;
};

}  // namespace tasks
