#pragma once

#include "events/model/EventOfClass.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// A provider of the events of one class. bind refuses a context that examines a process of a chain and
// any event of another class; for an Event it runs the final class's `void capture(const Event&)` once,
// and the provider answers from what it kept until reset. The final class's `void clearCaptured()`, when
// it has one, runs on reset.
template <class Final, class Event>
class SingleEventProvider : public PropertiesProviderCRT<Final>
{
public:
    bool bind(IConditionEvaluationCtx& context) override
    {
        if (context.hasProcessLevel())
            return false;
        if (m_bound)
            return true;
        const events::BaseEvent* event = context.event();
        const Event* typed = event == nullptr ? nullptr : events::eventOfClass<Event>(*event);
        if (typed == nullptr)
            return false;
        static_cast<Final&>(*this).capture(*typed);
        m_bound = true;
        return true;
    }

    void reset() override
    {
        m_bound = false;
        if constexpr (requires(Final & provider) { provider.clearCaptured(); })
            static_cast<Final&>(*this).clearCaptured();
    }

protected:
    bool bound() const noexcept { return m_bound; }

private:
    bool m_bound = false;
};

}  // namespace rules
