#pragma once

#include "rules/definitions/RuleDocument.h"

namespace rulez
{

enum class ConversionStatus
{
    Unchanged,
    Converted,
    Invalid,
};

// Replaces the old "ReportIncident" action of a rule by "TriggerDetection". A sequence or threshold rule
// that reports incidents cannot be converted; with requireOtherAction, neither can a rule whose only
// action was ReportIncident. Works on a document whose element names are lower case.
class IncidentToDetectionConverter
{
public:
    explicit IncidentToDetectionConverter(bool requireOtherAction) : m_requireOtherAction(requireOtherAction) {}

    ConversionStatus convert(RuleDocument& document) const;

private:
    bool m_requireOtherAction;
};

}  // namespace rulez
