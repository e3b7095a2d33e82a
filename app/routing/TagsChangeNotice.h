#pragma once

#include <vector>

#include "web/handlers/ITagsChangeNotice.h"

namespace control_channel
{
class ComputerInfoHandler;
class IRulesEvaluationDataChangeHandler;
}  // namespace control_channel

namespace application
{

// A change to tags from the console reaches the agents: executables' tags with the rule-evaluation data,
// computers' tags with a new computer information job (when the server keeps one).
class TagsChangeNotice final : public web::ITagsChangeNotice
{
public:
    TagsChangeNotice(control_channel::IRulesEvaluationDataChangeHandler& agents,
                     control_channel::ComputerInfoHandler* computerInfo)
        : m_agents(agents), m_computerInfo(computerInfo)
    {
    }

    void executableTagsChanged() override;
    void computerTagsChanged(const std::vector<int>& computerIds) override;

private:
    control_channel::IRulesEvaluationDataChangeHandler& m_agents;
    control_channel::ComputerInfoHandler* m_computerInfo;
};

}  // namespace application
