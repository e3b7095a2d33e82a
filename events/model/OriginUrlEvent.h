#pragma once

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/BaseEvent.h"

#include <string>

namespace events
{

// A module was downloaded from a URL.
class OriginUrlEvent : public BaseEvent
{
public:
    explicit OriginUrlEvent(utils::TimePoint timestamp);
    OriginUrlEvent(const OriginUrlEvent&) = default;

    VQ_EVENT_OPERATIONS;

    utils::UniqueModuleIdentifier executableHash;
    std::u16string url;
};

}  // namespace events
