#pragma once

#include <boost/uuid/uuid.hpp>

#include "db/access/RulesContentRecords.h"

namespace da
{
struct Rule;
}  // namespace da
namespace rules
{
struct RuleMetadata;
}

namespace web
{

// What a rule's text says, copied into the record the console reads: name, message, category, score
// and its level, the silent flag, actions, operating system, MITRE ids and the kind of extended definition.
void copyRuleMetadata(const rules::RuleMetadata& metadata, da::Rule& rule);

// The row to store for the record: its texts, score, GUID, creator and actions, the MITRE ids and rule
// references of the metadata, in the access group of that UUID.
da::RuleToStore ruleToStore(const da::Rule& rule, const rules::RuleMetadata& metadata,
                            const boost::uuids::uuid& accessGroupUuid);

}  // namespace web
