/*
 * Decides by event type and by the m_cloud flag fixed at construction: the four event kinds with
 * their own visit pass only while the flag is false, and visitDefault answers true in both modes.
 */
#include "events/ingestion/ReportIncidentActionFilter.h"

namespace events
{

bool ReportIncidentActionFilter::visitDefault(const BaseEvent*)
{
    return true;
}

bool ReportIncidentActionFilter::visitReportIncidentEvent(const ReportIncidentEvent*)
{
    return !m_cloud;
}

bool ReportIncidentActionFilter::visitAttachAlarmsToIncidentEvent(const AttachAlarmsToIncidentEvent*)
{
    return !m_cloud;
}

bool ReportIncidentActionFilter::visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent*)
{
    return !m_cloud;
}

bool ReportIncidentActionFilter::visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent*)
{
    return !m_cloud;
}

}  // namespace events
