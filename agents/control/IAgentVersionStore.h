#pragma once

#include "agents/control/AgentVersion.h"

namespace control_channel
{

// Where a computer's agent version is recorded: the real one opens a data-access object per call and runs
// the client agent version update.
class IAgentVersionStore
{
public:
    virtual ~IAgentVersionStore() = default;
    // Database failures are logged by the store and give false.
    virtual bool updateClientAgentVersion(int computerId, const AgentVersion& version) = 0;
};

}  // namespace control_channel
