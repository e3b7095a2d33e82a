#pragma once

#include "events/reporters/IAlarmReporter.h"

class IReporting;

namespace events
{

// One Info line per alarm: "{time} - alarm({severity} {computer} {rule} ({id}) {user} {image} {hash} {uuid})".
class AlarmReporter : public IAlarmReporter
{
public:
    explicit AlarmReporter(IReporting& reporting) noexcept : m_reporting(reporting) {}
    void report(const da::AlarmReportingInfo& alarm) override;

private:
    IReporting& m_reporting;
};

}  // namespace events
