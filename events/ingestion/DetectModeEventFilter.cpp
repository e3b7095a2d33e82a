/*
 * Tells by event class whether an event is kept: a visit returns true to keep it and false to drop
 * it.
 */
#include "events/ingestion/DetectModeEventFilter.h"

namespace events
{

bool DetectModeEventFilter::visitDefault(const BaseEvent*)
{
    return true;
}

// Generates one identical visit for each listed class, so a class added to the list is filtered
// without further code here.
#define VQ_DEFINE_DETECTMODEEVENTFILTER_VISIT(Class)                                                                   \
    bool DetectModeEventFilter::visit##Class(const Class*)                                                             \
    {                                                                                                                  \
        return !m_detectOnly;                                                                                          \
    }
VQ_ENFORCING_ACTION_EVENT_CLASSES(VQ_DEFINE_DETECTMODEEVENTFILTER_VISIT)
#undef VQ_DEFINE_DETECTMODEEVENTFILTER_VISIT

}  // namespace events
