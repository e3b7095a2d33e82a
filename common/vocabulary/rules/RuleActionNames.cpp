/*
 * Holds the constant table that gives each bit of a rule's action mask its name, and hands it out
 * by reference.
 */
#include "common/vocabulary/rules/RuleActionNames.h"

namespace rules
{
namespace
{

// Position is meaning here: "DropEvent" is entry 7 and so stands for mask 128, and "DropProcess"
// is entry 30, mask 0x40000000. Reordering or inserting names would change what existing masks
// mean.
constexpr std::array<std::string_view, ruleActionCount> actionNames{
    "TriggerDetection",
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
    "DropProcess",
};

}  // namespace

const std::array<std::string_view, ruleActionCount>& ruleActionNames() noexcept
{
    return actionNames;
}

}  // namespace rules
