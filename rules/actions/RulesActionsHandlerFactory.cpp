/*
 * Assembles, for one computer's upload cycle, a chain in which rule results first meet the
 * action-timer filter and then the handler that carries out the actions. beginCycle builds both
 * and returns them as one consumer. The factory keeps what outlasts a cycle: the action records,
 * the reputation settings and the timer registry. A cycle takes its timers from that registry and
 * returns them when destroyed, so the factory must outlive the cycles it starts.
 */
#include "rules/actions/RulesActionsHandlerFactory.h"

#include "db/groups/INode.h"
#include "events/model/IEventsConsumer.h"
#include "rules/actions/RulesActionsHandler.h"
#include "rules/actions/RulesActionsHandlerFilterHolder.h"

namespace rules
{

namespace
{

// The filter holder and the handler behind it, destroyed together when the cycle ends.
class RulesActionsCycle final : public events::IEventsConsumer
{
public:
    RulesActionsCycle(std::shared_ptr<RulesActionsHandler> handler,
                      std::unique_ptr<RulesActionsHandlerFilterHolder> filter)
        : m_handler(std::move(handler)), m_filter(std::move(filter))
    {
    }

    bool consume(events::BaseEvent& event) override { return m_filter->consume(event); }
    void flush() override { m_filter->flush(); }
    bool checkState() override { return m_filter->checkState(); }

private:
    // Declared before m_filter and so destroyed after it: the holder's destructor gives the timers
    // back while the handler still exists.
    std::shared_ptr<RulesActionsHandler> m_handler;
    std::unique_ptr<RulesActionsHandlerFilterHolder> m_filter;
};

}  // namespace

// The reputation settings are read from the configuration once, here, whereas a new filter holder
// loads the action expirations for each cycle. The arguments kept as references must outlive the
// factory.
RulesActionsHandlerFactory::RulesActionsHandlerFactory(IReporting& reporting,
                                                       const utils::ConfigurationManager& configuration, Areas data,
                                                       IRemediationDispatcher& dispatcher,
                                                       cloudutils::IModuleInfoCache* moduleInfo,
                                                       utils::ITimeSource& time, bool edrDataMigrated,
                                                       std::shared_ptr<ICloudRemediation> cloudRemediation)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_ruleTargets(std::move(data.ruleTargets)),
      m_actionHistory(std::move(data.actionHistory)),
      m_dispatcher(dispatcher),
      m_store(reporting, std::move(data.store)),
      m_cloudRemediation(std::move(cloudRemediation)),
      m_reputation(reporting, moduleInfo, ModuleReputationProperties::load(configuration)),
      m_time(time),
      m_edrDataMigrated(edrDataMigrated)
{
}

RulesActionsHandlerFactory::~RulesActionsHandlerFactory() = default;

std::unique_ptr<events::IEventsConsumer>
RulesActionsHandlerFactory::beginCycle(const std::shared_ptr<groups::INode>& computer, events::IEventsConsumer& writer,
                                       std::function<bool(std::int32_t)> actOn)
{
    // A cloud service given at construction is used; without one m_cloud steps in and answers a
    // block by throwing CloudRemediationError.
    auto handler = std::make_shared<RulesActionsHandler>(
        RulesActionsHandler::Services{
            m_reporting, m_ruleTargets, m_actionHistory, m_dispatcher, m_store,
            m_cloudRemediation ? *m_cloudRemediation : static_cast<ICloudRemediation&>(m_cloud), m_reputation},
        writer, computer, std::move(actOn), m_edrDataMigrated);
    // The filter takes its own share of the handler, so the pointer is still set when it moves
    // into the cycle. computer must not be null here.
    auto filter = std::make_unique<RulesActionsHandlerFilterHolder>(m_timers, m_reporting, handler, m_configuration,
                                                                    computer->getId(), m_time);
    return std::make_unique<RulesActionsCycle>(std::move(handler), std::move(filter));
}

}  // namespace rules
