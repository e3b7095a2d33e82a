#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>

namespace events
{
class BaseEvent;
}  // namespace events

namespace rules
{

// Decides, for the alarms of one agent upload, which are stored and which are dropped because their
// kind of detection is muted, and after the upload is stored applies the mute and exclusion barriers.
// One object per upload, used by the one thread that writes that upload.
class AlarmsFloodPrevention
{
public:
    // The stored id of an alarm, by its UUID; 0 or negative when the alarm was not stored.
    using AlarmIdLookup = std::function<std::int64_t(const boost::uuids::uuid& alarmUuid)>;

    virtual ~AlarmsFloodPrevention() = default;

    // True when the event is an alarm that must not be stored. Never throws: an alarm that cannot be judged
    // (the database fails) is stored.
    virtual bool isMuted(const events::BaseEvent& event) = 0;

    // Called once, after the upload's events and alarms are stored.
    virtual void complete(const AlarmIdLookup& storedAlarmIds) = 0;
};

}  // namespace rules
