/*
 * Defines cloning and visitor dispatch for ExclusionFalseNegativeEvent; its constructors are
 * inherited.
 */
#include "events/model/ExclusionFalseNegativeEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

VQ_DEFINE_EVENT_OPERATIONS(ExclusionFalseNegativeEvent)

}  // namespace events
