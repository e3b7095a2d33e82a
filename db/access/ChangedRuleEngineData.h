#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace da
{

// A change list of rule-evaluation data: what changed after a version, and the version a reader has
// reached once it applied the list.
template <typename Entry>
struct ChangedRuleEngineData
{
    std::int32_t lastVersion = 0;
    std::vector<Entry> changed;
};

// The diagnostic task that asked for a rule's evaluation to be written down.
struct ChangedRuleDiagnosticTask
{
    std::int32_t taskId = 0;
    std::optional<std::array<std::uint8_t, 16>> analysisUuid;
    bool isActive = false;
};

// One rule version changed after a rules revision.
struct ChangedRule
{
    std::int32_t id = 0;
    std::int32_t familyId = 0;
    // The rule's XML; none when the row has no body.
    std::optional<std::string> body;
    bool enabled = false;
    std::optional<std::int32_t> usersActions;
    std::optional<ChangedRuleDiagnosticTask> diagnosticTask;
    // Decides which agents load the rule; not part of what agents receive.
    std::int32_t flags = 0;
};

// One exclusion changed after an exclusions revision.
struct ChangedExclusion
{
    std::int32_t id = 0;
    std::optional<std::string> body;
    bool enabled = false;
    std::vector<std::int32_t> ruleFamilyIds;
};

// One tag attached to or removed from a module.
struct ChangedModuleTag
{
    std::string tag;
    bool removed = false;
    std::optional<std::string> localized;
};

// The tag changes of one module, named by its digests.
struct ChangedModuleTags
{
    utils::UniqueModuleIdentifier module;
    std::vector<ChangedModuleTag> changedTags;
};

// The safe flag of one module and the groups and computers it applies to.
struct ChangedModuleSafeFlag
{
    utils::UniqueModuleIdentifier module;
    bool safe = false;
    std::vector<std::int32_t> targets;
};

}  // namespace da
