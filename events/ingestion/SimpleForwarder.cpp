/*
 * Fans each call out to the added consumers and combines their answers with a logical and. The
 * pointers are not owned, so the consumers must stay alive while the forwarder is used.
 */
#include "events/ingestion/SimpleForwarder.h"

namespace events
{

SimpleForwarder::SimpleForwarder(std::initializer_list<IEventsConsumer*> consumers)
{
    for (IEventsConsumer* consumer : consumers)
        add(consumer);
}

bool SimpleForwarder::add(IEventsConsumer* consumer)
{
    if (consumer == nullptr)
        return true;
    if (m_count == kMaxConsumers)
        return false;
    m_consumers[m_count++] = consumer;
    return true;
}

bool SimpleForwarder::consume(BaseEvent& event)
{
    bool all = true;
    // The call stands left of && so that it runs even when all is already false: answers of false
    // and true reach both consumers and give false.
    for (std::size_t i = 0; i < m_count; ++i)
        all = m_consumers[i]->consume(event) && all;
    return all;
}

void SimpleForwarder::flush()
{
    for (std::size_t i = 0; i < m_count; ++i)
        m_consumers[i]->flush();
}

bool SimpleForwarder::checkState()
{
    bool all = true;
    for (std::size_t i = 0; i < m_count; ++i)
        all = m_consumers[i]->checkState() && all;
    return all;
}

}  // namespace events
