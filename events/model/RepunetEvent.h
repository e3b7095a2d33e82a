/*
 * Ties a module identifier to its cloud data, both given at construction along with the time and
 * without a process. Copies of the event share one read-only CloudData object.
 */
#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"
#include "events/model/CloudData.h"

namespace events
{

// The agent reported the cloud reputation of a module.
class RepunetEvent : public BaseEvent
{
public:
    RepunetEvent(utils::TimePoint timestamp, utils::UniqueModuleIdentifier moduleIdentifier,
                 std::shared_ptr<const cloudutils::CloudData> cloudData);
    RepunetEvent(const RepunetEvent&) = default;

    VQ_EVENT_OPERATIONS;

    utils::UniqueModuleIdentifier moduleIdentifier;
    std::shared_ptr<const cloudutils::CloudData> cloudData;
};

}  // namespace events
