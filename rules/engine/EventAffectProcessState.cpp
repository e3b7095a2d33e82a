#include "rules/engine/EventAffectProcessState.h"

#include "events/model/ProcessEvent.h"

using events::ProcessEvent;
using events::ProcessInfo;

namespace rules
{
namespace
{
// An exec keeps the process but runs a new image in it.
constexpr std::int32_t kEventAffectProcessStatePosixExec = 40;
}  // namespace

void EventAffectProcessState::clear() noexcept
{
    m_state = State::NoChange;
    m_affected = {};
}

bool EventAffectProcessState::visitProcessEvent(const ProcessEvent* event)
{
    m_state = event->type == kEventAffectProcessStatePosixExec ? State::ImageReplaced : State::StateCleared;
    if (event->process)
        m_affected = std::span<const std::shared_ptr<ProcessInfo>>(&event->process, 1);
    else
        m_affected = {};
    return true;
}

}  // namespace rules
