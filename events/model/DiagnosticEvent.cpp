#include "events/model/DiagnosticEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

DiagnosticEvent::DiagnosticEvent(ProcessInfoPtr process, utils::TimePoint timestamp, TriggeredRule rule,
                                 std::string report, const DiagnosticTask& task)
    : RuleActionEvent(std::move(process), timestamp, std::move(rule)),
      report(std::move(report)),
      taskId(task.taskId),
      analysisUuid(task.analysisUuid),
      isActive(task.isActive)
{
}

VQ_DEFINE_EVENT_OPERATIONS(DiagnosticEvent)

}  // namespace events
