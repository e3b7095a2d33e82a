#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{

// What the rule actions read. The calling rules are those of DataAreas.
class IRuleActionsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IRuleActionsData() = default;

    // What the rule actions read.
    // The stored id of the computer's process with that pid, image and start time; -1 when it is not stored.
    virtual std::int64_t getProcessId(std::uint32_t pid, const utils::UniqueModuleIdentifier& image,
                                      utils::TimePoint start, std::int32_t computerId) = 0;
    // The modules stored as marked suspicious in the process.
    virtual std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) = 0;
    // True while a submission of the content with that key holds back another one.
    virtual bool hasLockingSandvaultSubmission(const std::array<std::uint8_t, 32>& key) = 0;
    // The rule's UUID (nil when it has none); nothing for an unknown rule.
    virtual std::optional<boost::uuids::uuid> getRuleUuid(std::int32_t ruleId) = 0;
    // The id of the tag of that name, -1 when there is none; never creates one.
    virtual std::int32_t getTagId(const std::string& name) = 0;
    // Gives every rule the next rules revision, so that the agents fetch the whole rule set again.
    virtual bool incrementAllRulesRevision() = 0;
};

}  // namespace da
