#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/TimingStatistics.h"
#include "db/access/SearchTaskInfo.h"
#include "tasks/background/UsersTask.h"
#include "tasks/search/IdRangeCache.h"
#include "tasks/search/SearchDefinition.h"

class ISqlStatementsHandler;

namespace da
{
class IDataAccess;
}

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
    };

    SearchTask(int id, bool restart, da::IDataAccessFactory& dataAccessFactory, IReporting& reporting,
               const utils::ConfigurationManager& configuration, const ISqlStatementsHandler& statements);

    static Settings readSettings(const utils::ConfigurationManager& configuration);
    static int readPerformanceLogsMode(const utils::ConfigurationManager& configuration);

protected:
    void initialize(da::BackgroundTaskInfo* info, bool restart) override;
    bool runLoopBody() override;
    void finish(utils::Ticks elapsed) override;

private:
    // One slice of a search over computers, executables, processes, alarms or scripts; true when the search
    // has covered its whole range.
    bool runObjectSearchBatch(da::IDataAccess& data);
    void startTimingStatistics();

    const ISqlStatementsHandler& m_statements;
    Settings m_settings;
    IdRangeCache m_ranges;
    IdRange* m_mainRange = nullptr;
    da::SearchTaskInfo m_record;
    SearchDefinition m_definition;
    utils::TimingStatistics m_timing;
};

}  // namespace tasks
