/*
 * Carries rule metadata to the database in two steps: copyRuleMetadata fills the record, then
 * ruleToStore builds the row from that record and the same metadata. In between the caller sets
 * the record's GUID and creator, which the first step leaves alone and the second copies. Texts
 * are UTF-8 in the record but wide in the metadata and the row.
 */
#include "web/rules/RuleStoreRecord.h"

#include <string>

#include "common/utils/TextConversion.h"
#include "db/access/Rule.h"
#include "rules/model/RuleMetadata.h"
#include "web/rules/RuleRecordJson.h"

namespace web
{

void copyRuleMetadata(const rules::RuleMetadata& metadata, da::Rule& rule)
{
    rule.name = utils::toUtf8(metadata.name);
    rule.message = utils::toUtf8(metadata.message);
    rule.category = utils::toUtf8(metadata.category);
    rule.severityScore = metadata.severity;
    // The level is derived from the score, so a score of 55 gives level 2 and one outside 1 to 100
    // gives 0.
    rule.severity = severityLevelOfScore(metadata.severity);
    // Set whatever the metadata says.
    rule.enabled = true;
    rule.flag16 = metadata.isSilent();
    rule.actions = static_cast<std::int32_t>(metadata.actions);
    rule.osNameId = static_cast<machine_data::OsFamily>(metadata.os);
    // Cleared first so that a record filled before does not keep its old ids. The metadata has ids
    // only, so the names stay empty.
    rule.mitreFields.clear();
    for (const std::u16string& id : metadata.list)
        rule.mitreFields.push_back(da::MitreField{utils::toUtf8(id), std::string()});
    rule.extendedIncidentRuleDefinitionIndex = metadata.parameters.index();
}

da::RuleToStore ruleToStore(const da::Rule& rule, const rules::RuleMetadata& metadata,
                            const boost::uuids::uuid& accessGroupUuid)
{
    da::RuleToStore stored;
    stored.name = utils::toWideReplacing(rule.name);
    stored.message = utils::toWideReplacing(rule.message);
    stored.category = utils::toWideReplacing(rule.category);
    stored.severityScore = rule.severityScore;
    stored.guid = rule.guid;
    stored.os = static_cast<std::int32_t>(rule.osNameId);
    stored.actions = static_cast<std::uint32_t>(rule.actions);
    stored.maliciousTarget = metadata.maliciousTarget;
    stored.creatorUuid = rule.creatorUuid;
    stored.accessGroupUuid = accessGroupUuid;
    for (const std::u16string& id : metadata.list)
        stored.mitreIds.push_back(utils::toUtf8(id));
    stored.ruleRefs = metadata.ruleRefs;
    return stored;
}

}  // namespace web
