#pragma once

#include "events/model/BaseEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

// The bind of a provider that reads the events of several classes through a visitor of its own. It refuses
// a context that examines a process of a chain; once bound it keeps what it captured until its reset clears
// `bound`; otherwise a Visitor made on the provider captures the event, and `bound` says whether the event
// was one the visitor reads.
template <class Visitor, class Provider>
bool bindThroughVisitor(IConditionEvaluationCtx& context, Provider& provider, bool& bound)
{
    if (context.hasProcessLevel())
        return false;
    if (bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;
    Visitor visitor(provider);
    bound = event->accept(visitor);
    return bound;
}

}  // namespace rules
