#include "rules/actions/IncidentDetector.h"

namespace rules
{

bool IncidentDetector::visitReportIncidentEvent(events::ReportIncidentEvent*)
{
    return true;
}

}  // namespace rules
