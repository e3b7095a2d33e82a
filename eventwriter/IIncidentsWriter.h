#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>

#include "events/model/IEventsConsumer.h"

namespace eventwriter
{

// The incidents of a writer's batch: it takes the incident reports and the attachments of alarms to
// incidents as they arrive (consume) and stores them when flushed, naming each alarm by the id the
// batch stored it under.
class IIncidentsWriter : public events::IEventsConsumer
{
public:
    // The stored id of an alarm UUID of the batch; -1 when the batch holds none.
    using AlarmIdLookup = std::function<std::int32_t(const boost::uuids::uuid& alarmUuid)>;

    // Kept for the next flush.
    virtual void setAlarmIdLookup(AlarmIdLookup lookup) = 0;
};

}  // namespace eventwriter
