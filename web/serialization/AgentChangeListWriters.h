#pragma once

#include <vector>

#include "db/access/BanHashInfo.h"
#include "db/access/ChangedRuleEngineData.h"

class ISerializer;

namespace web
{

// The entries of what agents fetch from the control channel: blocked hashes and the rules, exclusions
// and module tags changed since the version an agent holds. Agents read these exactly as written.

// {"id", "sha1", "sha256", "blocked", "shouldClean", "targetUuids"}
ISerializer& serializeBanHashInfo(ISerializer& serializer, const da::BanHashInfo& entry);
// {"id", "familyId", "body", "enabled", "usersActions", "diagnosticTask": null or {"taskId", "isActive"}}
ISerializer& serializeChangedRule(ISerializer& serializer, const da::ChangedRule& rule);
// {"lastVersion", "changed": [{"id", "body", "enabled", "ruleFamilyIds"}...]}
ISerializer& serializeChangedExclusions(ISerializer& serializer,
                                        const da::ChangedRuleEngineData<da::ChangedExclusion>& exclusions);
// [{"sha1", "sha256", "changedTags": [{"tag", "removed", "localized"}...]}...]
ISerializer& serializeChangedModuleTags(ISerializer& serializer, const std::vector<da::ChangedModuleTags>& modules);
// [{"sha1", "sha256", "safe", "targets"}...]
ISerializer& serializeChangedSafeFlags(ISerializer& serializer, const std::vector<da::ChangedModuleSafeFlag>& flags);

}  // namespace web
