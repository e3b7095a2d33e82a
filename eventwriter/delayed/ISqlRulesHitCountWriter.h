#pragma once

#include <cstdint>

#include "eventwriter/delayed/ISqlDelayedWriter.h"

namespace eventwriter
{

// The hit counts of rules and exclusions, collected from every writer.
class ISqlRulesHitCountWriter : public ISqlDelayedWriter
{
public:
    virtual void addRuleHits(std::int32_t ruleId, std::uint64_t hits) = 0;
    virtual void addExclusionHits(std::int32_t exclusionId, std::uint64_t hits) = 0;
};

}  // namespace eventwriter
