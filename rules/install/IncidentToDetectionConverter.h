#pragma once

#include "rules/definitions/IRuleConverter.h"
#include "rules/definitions/RuleDocument.h"

namespace rulez
{

// Replaces the old "ReportIncident" action of a rule by "TriggerDetection". A sequence or threshold rule
// that reports incidents cannot be converted; with requireOtherAction, neither can a rule whose only
// action was ReportIncident. Works on a document whose element names are lower case.
class IncidentToDetectionConverter : public IRuleConverter
{
public:
    explicit IncidentToDetectionConverter(bool requireOtherAction) : m_requireOtherAction(requireOtherAction) {}

    RuleConversionResult convert(RuleDocument& document) override;
    dbc::RuleConversionFlags flags() const override { return dbc::RuleConversion_IncidentToDetection; }

private:
    bool m_requireOtherAction;
};

}  // namespace rulez
