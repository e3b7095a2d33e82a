#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "events/model/BaseEvent.h"
#include "events/model/IEventsConsumer.h"

namespace vqtest
{

// A consumer that keeps a clone of every event it is given, in order, as a pipeline stage that keeps
// events must (the parser's events live only for the call).
class RecordingEventsConsumer : public events::IEventsConsumer
{
public:
    bool consume(events::BaseEvent& event) override
    {
        m_events.push_back(event.clone());
        return true;
    }

    const std::vector<events::EventPtr>& events() const noexcept { return m_events; }
    std::size_t size() const noexcept { return m_events.size(); }
    const events::BaseEvent& at(std::size_t index) const { return *m_events.at(index); }

    // The events of one class (exactly, or derived from it), in order.
    template <typename T>
    std::vector<const T*> ofType() const
    {
        std::vector<const T*> found;
        for (const auto& event : m_events)
            if (const auto* typed = dynamic_cast<const T*>(event.get()))
                found.push_back(typed);
        return found;
    }

    void clear() { m_events.clear(); }

private:
    std::vector<events::EventPtr> m_events;
};

}  // namespace vqtest
