#pragma once

#include "events/model/ConstVisitor.h"

#include <cstdint>
#include <memory>
#include <span>

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace rules
{

// What an event does to the processes it names, as far as cached evaluation results go: a process
// start or end clears what was known of the process, an exec gives it a new image.
class EventAffectProcessState : public events::ConstVisitor
{
public:
    enum class State : std::uint32_t
    {
        NoChange = 0,
        ImageReplaced = 1,
        StateCleared = 2,
    };

    State state() const noexcept { return m_state; }

    // The processes the state applies to: a view into the event, valid while the event lives.
    std::span<const std::shared_ptr<events::ProcessInfo>> affectedProcesses() const noexcept { return m_affected; }

    // Back to no change and no process, before the next event.
    void clear() noexcept;

    bool visitProcessEvent(const events::ProcessEvent* event) override;

private:
    State m_state = State::NoChange;
    std::span<const std::shared_ptr<events::ProcessInfo>> m_affected;
};

}  // namespace rules
