#pragma once

#include "events/model/ConstVisitor.h"

namespace events
{

// In detect-only mode the agents' blocking, killing, isolating and session-ending actions are not stored;
// everything else passes.
class DetectModeEventFilter : public ConstVisitor
{
public:
    explicit DetectModeEventFilter(bool detectOnly) noexcept : m_detectOnly(detectOnly) {}

    bool visitDefault(const BaseEvent* event) override;
    // One operation per class of VQ_ENFORCING_ACTION_EVENT_CLASSES (EventClasses.h).
#define VQ_DECLARE_DETECTMODEEVENTFILTER_VISIT(Class) bool visit##Class(const Class* event) override;
    VQ_ENFORCING_ACTION_EVENT_CLASSES(VQ_DECLARE_DETECTMODEEVENTFILTER_VISIT)
#undef VQ_DECLARE_DETECTMODEEVENTFILTER_VISIT

private:
    bool m_detectOnly;
};

}  // namespace events
