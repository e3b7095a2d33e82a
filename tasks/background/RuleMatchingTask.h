#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "db/access/ConnectionSupplier.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "tasks/background/RuleMatchingServices.h"
#include "tasks/background/UsersTask.h"

namespace dbc
{
class Connection;
}  // namespace dbc
namespace da
{
class IBackgroundTasksData;
class IComputersData;
class IContentTranslationsData;
class IDatabaseServerData;
class IEventSearchData;
class IProcessesData;
class IStoredRulesData;
}  // namespace da
namespace events
{
class RuleActivatedAlarmEvent;
}
namespace rules
{
class IEngine;
struct RuleSqlRecord;
}  // namespace rules
namespace sql_common
{
class TempTableHandler;
}

namespace tasks
{

// Evaluates chosen rules again over the events already stored in a time window, optionally for one group
// or computer, and stores an alarm for every match as if the rules had fired when the events arrived.
// Works through the stored ids in steps; the alarms of a step and the position after it are committed
// together, so a task stopped or cut off at any point continues after the last committed step and stores
// no alarm twice. Evaluates through the rules' SQL translation where it can, else through the rule
// engine over events read back.
class RuleMatchingTask : public UsersTask
{
public:
    class EventsConsumerProxy;

    // The stored task, the rules, the translated rules' statements, the events' window, the stored processes'
    // range and an alarm's module, views of one object per step; and the connection the step's statements,
    // temporary tables and transaction run on.
    struct Data
    {
        da::DataAreasSupplier<da::IBackgroundTasksData, da::IStoredRulesData, da::IContentTranslationsData,
                              da::IEventSearchData, da::IComputersData, da::IDatabaseServerData, da::IProcessesData>
            areas;
        da::ConnectionSupplier connection;
    };

    RuleMatchingTask(int id, bool restart, Data data, IReporting& reporting,
                     const utils::ConfigurationManager& configuration, RuleMatchingServices services,
                     std::int64_t stepSize);
    ~RuleMatchingTask() override;

    static constexpr std::int64_t kDefaultStepSize = 100'000;

protected:
    void initialize(da::BackgroundTaskInfo* info, bool restart) override;
    bool runLoopBody() override;
    void finish(utils::Ticks elapsed) override;

private:
    using Alarms = std::vector<std::shared_ptr<events::RuleActivatedAlarmEvent>>;
    using Areas = std::tuple<std::shared_ptr<da::IBackgroundTasksData>, std::shared_ptr<da::IStoredRulesData>,
                             std::shared_ptr<da::IContentTranslationsData>, std::shared_ptr<da::IEventSearchData>,
                             std::shared_ptr<da::IComputersData>, std::shared_ptr<da::IDatabaseServerData>,
                             std::shared_ptr<da::IProcessesData>>;

    void loadRules(da::IStoredRulesData& rules);
    void chooseMode(da::IComputersData& computers);
    void prepareQuery(da::IComputersData& computers, rules::RuleSqlRecord& query);
    void findRange(da::IDatabaseServerData& server, da::IComputersData& computers);
    // The alarms of the ids [first, last].
    Alarms engineStep(std::int64_t first, std::int64_t last);
    Alarms sqlStep(const std::shared_ptr<dbc::Connection>& connection, da::IEventSearchData& events, std::int64_t first,
                   std::int64_t last);
    // Stores the alarms in order until the limit, and the record after the step, in one transaction; the
    // task's record takes the new counters only once they are committed. True when the limit was reached.
    bool commitStep(const std::shared_ptr<dbc::Connection>& connection, const Areas& areas, const Alarms& alarms,
                    da::RuleMatchingTaskInfo next);
    bool groupRestricted() const;

    Data m_data;
    RuleMatchingServices m_services;
    std::int64_t m_stepSize;
    bool m_excludeRemoved = true;
    da::RuleMatchingTaskInfo m_record;
    // The operation codes the read lets through; with m_anyOpcode the read takes events of every kind.
    std::vector<std::uint8_t> m_opcodes;
    bool m_anyOpcode = false;
    std::unique_ptr<rules::IEngine> m_engine;
    bool m_sqlMode = false;
    bool m_processQueries = false;
    std::vector<rules::RuleSqlRecord> m_queries;
    // The computers of the chosen group for the translated statements, filled while the task runs.
    std::unique_ptr<sql_common::TempTableHandler> m_subgroups;
    std::unique_ptr<EventsConsumerProxy> m_proxy;
};

}  // namespace tasks
