#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/access/RulesContentRecords.h"
#include "support/FakeStoredRulesData.h"

namespace vqtest
{

// The stored rules' area where every rule id has the same body, each in a family of its own; the ids loaded
// are kept in order.
class SameRuleBodies : public FakeStoredRulesData
{
public:
    std::optional<da::RuleInfoForRulesEngine> getRuleInfoForRulesEngine(int ruleId) override
    {
        loaded.push_back(ruleId);
        FakeStoredRulesData::getRuleInfoForRulesEngine(ruleId);
        return da::RuleInfoForRulesEngine{ruleId, body, std::nullopt};
    }

    std::string body;
    std::vector<int> loaded;
};

}  // namespace vqtest
