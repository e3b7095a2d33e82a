#pragma once

#include "events/model/ConstVisitor.h"

namespace events
{

// A cloud server keeps incidents itself: the agents' incident reports, alarm attachments and multi-event
// rule steps are not stored there. Everything else passes.
class ReportIncidentActionFilter : public ConstVisitor
{
public:
    explicit ReportIncidentActionFilter(bool cloud) noexcept : m_cloud(cloud) {}

    bool visitDefault(const BaseEvent* event) override;
    bool visitReportIncidentEvent(const ReportIncidentEvent* event) override;
    bool visitAttachAlarmsToIncidentEvent(const AttachAlarmsToIncidentEvent* event) override;
    bool visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent* event) override;
    bool visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent* event) override;

private:
    bool m_cloud;
};

}  // namespace events
