#include "web/grid/postprocessors/EffectiveActionsPostProcessor.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace serialization_pp
{

namespace effective_actions_detail
{

// The rule actions in the order of their bits.
constexpr std::array<const char*, 31> kRuleActionNames = {"TriggerDetection",
                                                          "MarkAsScript",
                                                          "HideCommandLine",
                                                          "BlockProcessExecutable",
                                                          "CleanAndBlockProcessExecutable",
                                                          "BlockParentProcessExecutable",
                                                          "CleanAndBlockParentProcessExecutable",
                                                          "DropEvent",
                                                          "IsolateFromNetwork",
                                                          "MarkAsCompromised",
                                                          "KillProcess",
                                                          "KillParentProcess",
                                                          "StoreEvent",
                                                          "Shutdown",
                                                          "Reboot",
                                                          "SubmitToSandvault",
                                                          "SubmitParentToSandvault",
                                                          "LogOutUser",
                                                          "ReportIncident",
                                                          "BlockModule",
                                                          "CleanAndBlockModule",
                                                          "MarkModuleSuspicious",
                                                          "BlockProcessSuspiciousModules",
                                                          "CleanAndBlockProcessSuspiciousModules",
                                                          "SubmitModuleToSandvault",
                                                          "MarkAsResolved",
                                                          "IncreaseRiskScore",
                                                          "IncreaseParentRiskScore",
                                                          "KillProcessDueToHighRiskScore",
                                                          "KillParentProcessDueToHighRiskScore",
                                                          "DropProcess"};

}  // namespace effective_actions_detail

bool EffectiveActionsPostProcessor::process(std::vector<SerializedItem>& items)
{
    const auto position = m_position.get(items, "effectiveActions");
    if (!position || *position >= items.size())
        return false;
    std::string& cell = items[*position].value;
    const auto number = leadingInteger(cell);
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max())
        return false;
    const auto mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(*number));
    std::string names;
    for (std::size_t bit = 0; bit < effective_actions_detail::kRuleActionNames.size(); ++bit)
    {
        if ((mask & (std::uint32_t{1} << bit)) == 0)
            continue;
        if (!names.empty())
            names.push_back(' ');
        names += effective_actions_detail::kRuleActionNames[bit];
    }
    cell = std::move(names);
    return true;
}

}  // namespace serialization_pp
