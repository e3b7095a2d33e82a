#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace da
{
struct AlarmExclusionProperties;
struct Exclusion;
}  // namespace da

namespace rules
{

// Where one mechanism of automatic exclusions reads a rule's alarms and stores what it derives. Rules
// are named by their family, the unit that exclusions are bound to.
class AutoExclusionDataProvider
{
public:
    virtual ~AutoExclusionDataProvider() = default;

    virtual bool getAlarmExclusionProperties(std::int32_t ruleId, std::uint8_t operationType,
                                             std::vector<da::AlarmExclusionProperties>* records) = 0;
    virtual std::string_view mechanismName() const = 0;
    // The new exclusion's id; nothing, and nothing kept, when its audit records could not be stored.
    virtual std::optional<int> createExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                               const std::vector<int>& targets) = 0;
    virtual bool attachExclusionToRule(int exclusionId, int ruleFamilyId) = 0;
    virtual bool extendExclusionTargets(int exclusionId, const std::vector<int>& targets) = 0;
};

}  // namespace rules
