/*
 * Takes the identifier and the data pointer by value and moves them into members of the same
 * names; inside the initialisers those names mean the parameters.
 */
#include "events/model/RepunetEvent.h"

#include "events/model/EventDefinition.h"

namespace events
{

RepunetEvent::RepunetEvent(utils::TimePoint timestamp, utils::UniqueModuleIdentifier moduleIdentifier,
                           std::shared_ptr<const cloudutils::CloudData> cloudData)
    : BaseEvent(timestamp), moduleIdentifier(std::move(moduleIdentifier)), cloudData(std::move(cloudData))
{
}

VQ_DEFINE_EVENT_OPERATIONS(RepunetEvent)

}  // namespace events
