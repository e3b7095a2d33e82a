#pragma once

#include "web/handlers/IRulesChangeNotice.h"

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace web
{
class HandlerCapabilityRuleHelper;
}  // namespace web

namespace application
{

// A change to a rule's diagnostic task: the agents hear of new rule versions, and the server's rule engine
// reloads its rules and exclusions (targets unchanged, no full flood-prevention refresh). A server without a
// rule engine only tells the agents.
class DiagnosticTasksChangeNotice final : public web::IRulesChangeNotice
{
public:
    DiagnosticTasksChangeNotice(control_channel::IRulesEvaluationDataChangeHandler& agents,
                                const web::HandlerCapabilityRuleHelper* rules)
        : m_agents(agents), m_rules(rules)
    {
    }

    void diagnosticTasksChanged() override;

private:
    control_channel::IRulesEvaluationDataChangeHandler& m_agents;
    const web::HandlerCapabilityRuleHelper* m_rules;
};

}  // namespace application
