#pragma once

#include <array>
#include <cstddef>

#include "events/model/IEventsConsumer.h"

namespace events
{

// Hands every event to a fixed list of consumers, in order. An event counts as taken only when every
// consumer took it, but a consumer's refusal never keeps the event from the consumers after it.
class SimpleForwarder : public IEventsConsumer
{
public:
    static constexpr std::size_t kMaxConsumers = 16;

    SimpleForwarder() = default;
    // Consumers past kMaxConsumers are ignored; null entries are skipped.
    SimpleForwarder(std::initializer_list<IEventsConsumer*> consumers);

    // False (and nothing added) when the list is full.
    bool add(IEventsConsumer* consumer);
    std::size_t size() const noexcept { return m_count; }

    bool consume(BaseEvent& event) override;
    void flush() override;
    bool checkState() override;

private:
    std::array<IEventsConsumer*, kMaxConsumers> m_consumers{};
    std::size_t m_count = 0;
};

}  // namespace events
