#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rules/conditions/ICondition.h"

namespace cloudutils
{
class IModuleInfoCache;
}
namespace utils
{
class UniqueModuleIdentifier;
}

namespace events
{
class BaseEvent;
struct ProcessInfo;
}  // namespace events

namespace rules
{

class Rule;

// Writes the diagnostic description of an alarm: its event as one line, the metadata and reputation
// of the event's module, the processes the event encloses, a process with its executable, the chain
// of parents and a rule's compiled definition. Each operation appends to the text. The module
// information cache is only read through its interface. Used on the evaluating thread only.
class AlarmDiagnosticWriter
{
public:
    // The event's one-line text, as the event stream dump writes it (time column off, the processes'
    // unique keys shown), ending with a line break.
    using EventLine = std::function<std::string(const events::BaseEvent&)>;

    AlarmDiagnosticWriter(cloudutils::IModuleInfoCache& modules, EventLine eventLine);

    void describeEvent(const events::BaseEvent& event);
    // A null process writes "<title> - NONE".
    void describeProcess(const events::ProcessInfo* process, std::string_view title);
    // From the first parent upward through the parent links; "No parent processes" without one.
    void describeParentProcesses(const events::ProcessInfo* firstParent);
    void describeRuleDefinition(const Rule& rule, const ConditionTable& conditions, std::string_view title);

    // "<title>:\n<metadata>, safeFlag = ..., tags = {...}" or "<title> - no MetaData".
    void describeModule(const utils::UniqueModuleIdentifier& module, std::string_view title);
    // "<title>:\n<reputation>" or "<title> - no Repunet".
    void describeReputation(const utils::UniqueModuleIdentifier& module, std::string_view title);

    const std::string& text() const noexcept { return m_text; }

private:
    cloudutils::IModuleInfoCache& m_modules;
    EventLine m_eventLine;
    std::string m_text;
};

}  // namespace rules
