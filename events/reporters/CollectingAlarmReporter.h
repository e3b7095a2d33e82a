#pragma once

#include <vector>

#include "events/reporters/IAlarmReporter.h"

namespace events
{

// Holds the alarms of one upload batch and hands them all to the target when it ends, so that a
// batch's alarm lines are written together after the batch.
class CollectingAlarmReporter : public IAlarmReporter
{
public:
    explicit CollectingAlarmReporter(IAlarmReporter& target) noexcept : m_target(&target) {}
    ~CollectingAlarmReporter() override;
    CollectingAlarmReporter(const CollectingAlarmReporter&) = delete;
    CollectingAlarmReporter& operator=(const CollectingAlarmReporter&) = delete;

    void report(const da::AlarmReportingInfo& alarm) override { m_collected.push_back(alarm); }

private:
    IAlarmReporter* m_target;
    std::vector<da::AlarmReportingInfo> m_collected;
};

}  // namespace events
