#pragma once

#include <vector>

#include "events/reporters/AlarmReportingInfo.h"

namespace events
{

// Writes operator lines for alarms the server raised.
class IAlarmReporter
{
public:
    virtual ~IAlarmReporter() = default;
    virtual void report(const da::AlarmReportingInfo& alarm) = 0;
    virtual void reportAll(const std::vector<da::AlarmReportingInfo>& alarms)
    {
        for (const auto& alarm : alarms)
            report(alarm);
    }
};

}  // namespace events
