#pragma once

#include <cstdint>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace da
{

// The computers and groups behind alarm records and their resolution. The calling rules are those of IDataAccess.
class IAlarmRecordsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmRecordsData() = default;

    // Alarm records and resolution.
    // The computer with that UUID (the nil UUID looks for a NULL one); false, and *machineId untouched,
    // when there is none.
    virtual bool getMachineByUuid(const boost::uuids::uuid& uuid, std::int32_t* machineId) = 0;
    // The group the alarm's computer is filed under; false, and *groupId untouched, without one.
    virtual bool getGroupIdForAlarm(std::int32_t alarmId, std::int32_t* groupId) = 0;
    // The group the process's computer is filed under; false, and *groupId untouched, without one.
    virtual bool getGroupIdForProcess(std::int64_t processId, std::int32_t* groupId) = 0;
};

}  // namespace da
