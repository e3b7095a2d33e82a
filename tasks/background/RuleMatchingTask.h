#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/access/RuleMatchingTaskInfo.h"
#include "tasks/background/RuleMatchingServices.h"
#include "tasks/background/UsersTask.h"

namespace da
{
class IDataAccess;
}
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

    RuleMatchingTask(int id, bool restart, da::IDataAccessFactory& dataAccessFactory, IReporting& reporting,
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

    void loadRules(da::IDataAccess& data);
    void chooseMode(da::IDataAccess& data);
    void prepareQuery(da::IDataAccess& data, rules::RuleSqlRecord& query);
    void findRange(da::IDataAccess& data);
    // The alarms of the ids [first, last].
    Alarms engineStep(std::int64_t first, std::int64_t last);
    Alarms sqlStep(da::IDataAccess& data, std::int64_t first, std::int64_t last);
    // Stores the alarms in order until the limit, and the record after the step, in one transaction; the
    // task's record takes the new counters only once they are committed. True when the limit was reached.
    bool commitStep(da::IDataAccess& data, const Alarms& alarms, da::RuleMatchingTaskInfo next);
    bool groupRestricted() const;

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
