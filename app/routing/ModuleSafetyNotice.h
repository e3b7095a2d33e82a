#pragma once

#include "web/handlers/IModuleSafetyNotice.h"

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace cloudutils
{
class IModuleInfoCache;
}

namespace application
{

// A change to modules' safe flags from the console: the module information cache forgets the module's
// safe-flag targets (when there is a cache), and the agents hear of new safe-flag versions.
class ModuleSafetyNotice final : public web::IModuleSafetyNotice
{
public:
    ModuleSafetyNotice(control_channel::IRulesEvaluationDataChangeHandler& agents, cloudutils::IModuleInfoCache* cache)
        : m_agents(agents), m_cache(cache)
    {
    }

    void moduleSafetyChanged(const utils::UniqueModuleIdentifier& module) override;
    void safeFlagsChanged() override;

private:
    control_channel::IRulesEvaluationDataChangeHandler& m_agents;
    cloudutils::IModuleInfoCache* m_cache;
};

}  // namespace application
