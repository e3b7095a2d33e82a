#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "db/access/Exclusion.h"
#include "db/access/RuleBasicInfo.h"
#include "db/access/Target.h"

namespace da
{

// The exclusion the console's wizard pre-fills from selected detections or scripts.
struct ExclusionTemplateForWizard
{
    std::int32_t id = 0;
    std::string author;
    std::tm timestamp{};
    bool enabled = true;
    std::int32_t state = 0;
    ExclusionDefinition definition;
    std::vector<RuleBasicInfo> rulesSummary;
    std::vector<Target> targets;
};

}  // namespace da
