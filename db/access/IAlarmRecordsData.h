#pragma once

#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace da
{

// The computers and groups behind alarm records and their resolution. The calling rules are those of DataAreas.
class IAlarmRecordsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmRecordsData() = default;

    // Alarm records and resolution.
    // The computer with that UUID (the nil UUID looks for a NULL one); empty when there is none.
    virtual std::optional<std::int32_t> getMachineByUuid(const boost::uuids::uuid& uuid) = 0;
    // The group the alarm's computer is filed under; empty without one.
    virtual std::optional<std::int32_t> getGroupIdForAlarm(std::int32_t alarmId) = 0;
    // The group the process's computer is filed under; empty without one.
    virtual std::optional<std::int32_t> getGroupIdForProcess(std::int64_t processId) = 0;
};

}  // namespace da
