#pragma once

#include <vector>

#include "db/access/BanHashInfo.h"
#include "db/access/ChangedRuleEngineData.h"

namespace utils
{
class ISerializer;
}

namespace web
{

// The entries of what agents fetch from the control channel: blocked hashes and the rules, exclusions
// and module tags changed since the version an agent holds. Agents read these exactly as written.

// {"id", "sha1", "sha256", "blocked", "shouldClean", "targetUuids"}
utils::ISerializer& serializeBanHashInfo(utils::ISerializer& serializer, const da::BanHashInfo& entry);
// {"id", "familyId", "body", "enabled", "usersActions", "diagnosticTask": null or {"taskId", "isActive"}}
utils::ISerializer& serializeChangedRule(utils::ISerializer& serializer, const da::ChangedRule& rule);
// {"lastVersion", "changed": [{"id", "body", "enabled", "ruleFamilyIds"}...]}
utils::ISerializer& serializeChangedExclusions(utils::ISerializer& serializer,
                                               const da::ChangedRuleEngineData<da::ChangedExclusion>& exclusions);
// [{"sha1", "sha256", "changedTags": [{"tag", "removed", "localized"}...]}...]
utils::ISerializer& serializeChangedModuleTags(utils::ISerializer& serializer,
                                               const std::vector<da::ChangedModuleTags>& modules);
// [{"sha1", "sha256", "safe", "targets"}...]
utils::ISerializer& serializeChangedSafeFlags(utils::ISerializer& serializer,
                                              const std::vector<da::ChangedModuleSafeFlag>& flags);

}  // namespace web
