#pragma once

#include <memory>

namespace control_channel
{

// Told by every part of the server that changes rules, exclusions, module safe flags or module tags, so
// that each agent hears the new versions on its next status poll.
class IRulesEvaluationDataChangeHandler
{
public:
    virtual ~IRulesEvaluationDataChangeHandler() = default;

    // Reads the current versions of the four data sets and offers them to every agent. False while the
    // agents' control channel does not exist yet (the channel's set-up then sends the versions itself).
    virtual bool rulesEvaluationDataChanged() = 0;

    // The same notification under the name the maintenance tasks use.
    bool notifyDataChanged() { return rulesEvaluationDataChanged(); }
};

using IRulesEvaluationDataChangeHandlerPtr = std::shared_ptr<IRulesEvaluationDataChangeHandler>;

}  // namespace control_channel
