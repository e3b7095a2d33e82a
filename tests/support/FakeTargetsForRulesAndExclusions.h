/*
 * Holds target ids in two public maps that a test can fill directly or through the setters, and
 * that the getters copy from. Uuids are not modelled: uuid lookups return empty lists.
 */
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"

namespace vqtest
{

// Target lists kept in memory, as the targets cache holds them: rule families and exclusions to group ids.
class FakeTargetsForRulesAndExclusions final : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override { return true; }
    // An unknown family gives an empty list, and operator[] also adds that family to the map, so
    // reading can change its size.
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t family) override { return families[family]; }
    std::vector<std::int32_t> getExclusionTargets(std::int32_t id) override { return exclusions[id]; }
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t) override { return {}; }
    // The uuids are ignored, so the result is exactly the fallback, even when uuids are given.
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>&,
                                          const std::vector<std::int32_t>& fallback) override
    {
        return fallback;
    }
    // Replaces the whole list: after {1, 2} and then {3}, the family has only 3.
    void setRuleFamilyTargets(std::int32_t family, const std::vector<std::int32_t>& ids) override
    {
        families[family] = ids;
    }
    void setExclusionTargets(std::int32_t id, const std::vector<std::int32_t>& ids) override { exclusions[id] = ids; }

    std::map<std::int32_t, std::vector<std::int32_t>> families;
    std::map<std::int32_t, std::vector<std::int32_t>> exclusions;
};

}  // namespace vqtest
