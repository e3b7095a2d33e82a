#pragma once

#include "events/model/Visitor.h"

namespace rules
{

// Answers true for an incident report and false for every other event.
class IncidentDetector : public events::Visitor
{
public:
    bool visitReportIncidentEvent(events::ReportIncidentEvent* event) override;
};

}  // namespace rules
