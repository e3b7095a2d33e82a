/*
 * Turns rules, exclusions and exclusion templates into objects on a serializer passed in by the
 * caller; nothing is kept between calls. An exclusion is written from the outside in: its
 * identity, then the block it shares with the template, which leads through the definition and the
 * simple definition to one criteria object per process scope. Rule summaries are written by one
 * function, whether alone or inside an exclusion. The public writers return the serializer they
 * were given, so calls can be chained. One function writes nothing and only tells whether a
 * criteria group holds any condition.
 */
#include "web/serialization/RuleWriters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/system/OsFamily.h"
#include "web/serialization/ComputerWriters.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{
namespace rule_writers_detail
{

// Writes one named list inside an open object. An empty vector still produces the name with an
// empty array, so readers find the member in either case.
void writeStrings(utils::ISerializer& serializer, const char* name, const std::vector<std::string>& texts)
{
    serializer.writeName(name);
    writeStringArray(serializer, texts);
}

// Writes the "rulesSummary" member of an open object, delegating each element to
// serializeRuleSummary. A change to the summary therefore also shows up in exclusions and
// templates.
void writeSummaries(utils::ISerializer& serializer, const std::vector<da::RuleBasicInfo>& summaries)
{
    serializer.writeName("rulesSummary");
    serializer.beginArray();
    for (const auto& summary : summaries)
    {
        serializer.nextElement();
        serializeRuleSummary(serializer, summary);
    }
    serializer.endArray();
}

// The members an exclusion and the wizard's template share after their identity.
void writeAuthorToDefinition(utils::ISerializer& serializer, const std::string& author, const std::tm& timestamp,
                             bool enabled, std::int32_t state, const da::ExclusionDefinition& definition)
{
    // The caller has already opened the object and written the identity, and it closes the object
    // after adding its own members. A member added here appears in both serializeExclusion and
    // serializeExclusionTemplate.
    serializer.writeName("author");
    serializer.writeString(author);
    serializer.writeName("timestamp");
    serializer.writeDateTime(timestamp);
    serializer.writeName("enabled");
    writeBool(serializer, enabled);
    serializer.writeName("state");
    serializer.writeNumber(state);
    serializer.writeName("definition");
    serializeExclusionDefinition(serializer, definition);
}

}  // namespace rule_writers_detail

// Writes the full rule as one object. Most members are copied straight from the record, but
// "extendedIncidentRuleDefinition" and "isInternal" are derived near the end, and the tags produce
// two members from one field.
utils::ISerializer& serializeRule(utils::ISerializer& serializer, const da::Rule& rule)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(rule.id);
    serializer.writeName("ruleFamilyId");
    serializer.writeNumber(rule.ruleFamilyId);
    serializer.writeName("guid");
    writeUuid(serializer, rule.guid);
    serializer.writeName("name");
    serializer.writeString(rule.name);
    serializer.writeName("message");
    serializer.writeString(rule.message);
    serializer.writeName("category");
    serializer.writeString(rule.category);
    serializer.writeName("severity");
    serializer.writeNumber(rule.severity);
    serializer.writeName("severityScore");
    serializer.writeNumber(rule.severityScore);
    serializer.writeName("enabled");
    writeBool(serializer, rule.enabled);
    serializer.writeName("status");
    serializer.writeNumber(rule.status);
    serializer.writeName("author");
    serializer.writeString(rule.author);
    serializer.writeName("valid");
    writeBool(serializer, rule.valid);
    serializer.writeName("timestamp");
    serializer.writeDateTime(rule.timestamp);
    serializer.writeName("description");
    serializer.writeString(rule.description);
    serializer.writeName("maliciousCauses");
    serializer.writeString(rule.maliciousCauses);
    serializer.writeName("benignCauses");
    serializer.writeString(rule.benignCauses);
    serializer.writeName("recommendedActions");
    serializer.writeString(rule.recommendedActions);
    serializer.writeName("osNameId");
    serializer.writeNumber(rule.osNameId);
    serializer.writeName("mitreFields");
    serializeMitreFields(serializer, rule.mitreFields);
    // No writeName precedes this call because writeTagsMembers writes the names "tags" and
    // "tagsArray" itself. Adding one would leave a name without a value.
    writeTagsMembers(serializer, rule.tags);
    serializer.writeName("actions");
    serializer.writeNumber(rule.actions);
    utils::writeOptionalNumber(serializer, "usersActions", rule.usersActions);
    serializer.writeName("accessGroupName");
    serializer.writeString(rule.accessGroupName);
    serializer.writeName("hitCount");
    serializer.writeNumber(rule.hitCount);
    serializer.writeName("changedBy");
    serializer.writeString(rule.changedBy);
    serializer.writeName("changeType");
    serializer.writeNumber(rule.changeType);
    // The name is written unconditionally and the helper then supplies either the date or null, so
    // a rule without an end of mute still has the member.
    serializer.writeName("endMute");
    writeOptionalDateTime(serializer, rule.endMute);
    serializer.writeName("xml");
    serializer.writeString(rule.xml);
    serializer.writeName("extendedIncidentRuleDefinition");
    // Limits the index to the values 0, 1 and 2: an index of 1 stays 1, while 5 becomes 2. The
    // minimum is taken as std::size_t before the cast, so a very large index also ends as 2
    // instead of being narrowed to some unrelated or negative number.
    serializer.writeNumber(
        static_cast<std::int32_t>(std::min<std::size_t>(rule.extendedIncidentRuleDefinitionIndex, 2)));
    // Not a stored flag: a rule counts as internal exactly when its creator UUID is nil.
    serializer.writeName("isInternal");
    writeBool(serializer, rule.creatorUuid.is_nil());
    serializer.endObject();
    return serializer;
}

// Carries a small part of the rule. The identifier is called "ruleId" here but "id" in
// serializeRule, so the two outputs can't be read with the same member name.
utils::ISerializer& serializeRuleSummary(utils::ISerializer& serializer, const da::RuleBasicInfo& rule)
{
    serializer.beginObject();
    serializer.writeName("ruleId");
    serializer.writeNumber(rule.ruleId);
    serializer.writeName("ruleFamilyId");
    serializer.writeNumber(rule.ruleFamilyId);
    serializer.writeName("severity");
    serializer.writeNumber(rule.severity);
    serializer.writeName("severityScore");
    serializer.writeNumber(rule.severityScore);
    serializer.writeName("name");
    serializer.writeString(rule.name);
    serializer.writeName("author");
    serializer.writeString(rule.author);
    serializer.writeName("category");
    serializer.writeString(rule.category);
    serializer.writeName("status");
    serializer.writeNumber(rule.status);
    serializer.endObject();
    return serializer;
}

// Writes the conditions of one scope. Nothing is skipped when the group is empty: the lists become
// empty arrays and the operator an empty text. hasAnyCriterion looks at the same fields, so a
// condition added here needs adding there too.
utils::ISerializer& serializeExclusionCriteria(utils::ISerializer& serializer,
                                               const da::ExclusionConditionGroup& criteria)
{
    using rule_writers_detail::writeStrings;
    serializer.beginObject();
    writeStrings(serializer, "fileNames", criteria.fileNames);
    writeStrings(serializer, "filePaths", criteria.filePaths);
    writeStrings(serializer, "cmdLines", criteria.cmdLines);
    writeStrings(serializer, "signers", criteria.signers);
    writeStrings(serializer, "sha1Hashes", criteria.sha1Hashes);
    writeStrings(serializer, "sha256Hashes", criteria.sha256Hashes);
    writeStrings(serializer, "users", criteria.users);
    utils::writeOptionalNumber(serializer, "signType", criteria.signType);
    serializer.writeName("signTypeOperator");
    serializer.writeString(criteria.signTypeOperator);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeSimpleExclusionDefinition(utils::ISerializer& serializer,
                                                       const da::ExclusionSimpleDefinition& simple)
{
    serializer.beginObject();
    // The position in this array becomes the member name: "0" is the process, "1" its parent and
    // "2" the ancestor. Reordering the entries would silently give the conditions to another
    // scope. Pointers are held so that the groups aren't copied.
    const da::ExclusionConditionGroup* scopes[] = {&simple.process, &simple.parentProcess, &simple.ancestor};
    // The bound must equal the number of entries in scopes; a new scope needs both changed.
    for (int i = 0; i < 3; ++i)
    {
        serializer.writeName(fmt::format("{}", i));
        serializeExclusionCriteria(serializer, *scopes[i]);
    }
    serializer.writeName("operations");
    serializer.beginArray();
    // The operations are written as plain numbers in stored order, without checking their count
    // against the three scopes.
    for (const auto operation : simple.operations)
    {
        serializer.nextElement();
        serializer.writeNumber(operation);
    }
    serializer.endArray();
    serializer.writeName("referToElfFile");
    writeBool(serializer, simple.referToElfFile);
    serializer.endObject();
    return serializer;
}

// Both forms of the definition are written whatever isAdvanced says, so a reader has to use that
// flag to choose between "advancedDefinition" and "simpleDefinition".
utils::ISerializer& serializeExclusionDefinition(utils::ISerializer& serializer,
                                                 const da::ExclusionDefinition& definition)
{
    serializer.beginObject();
    serializer.writeName("name");
    serializer.writeString(definition.name);
    serializer.writeName("comment");
    serializer.writeString(definition.comment);
    serializer.writeName("category");
    serializer.writeString(definition.category);
    serializer.writeName("isAdvanced");
    writeBool(serializer, definition.isAdvanced);
    serializer.writeName("advancedDefinition");
    serializer.writeString(definition.advancedDefinition);
    serializer.writeName("simpleDefinition");
    serializeSimpleExclusionDefinition(serializer, definition.simpleDefinition);
    rule_writers_detail::writeStrings(serializer, "actions", definition.actions);
    serializer.endObject();
    return serializer;
}

// Writes an exclusion with both its numeric and its UUID references. The shared block sits between
// the identity and the references, so its place in the output depends on where the helper is
// called.
utils::ISerializer& serializeExclusion(utils::ISerializer& serializer, const da::Exclusion& exclusion)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(exclusion.id);
    serializer.writeName("guid");
    writeUuid(serializer, exclusion.guid);
    rule_writers_detail::writeAuthorToDefinition(serializer, exclusion.author, exclusion.timestamp, exclusion.enabled,
                                                 exclusion.state, exclusion.definition);
    serializer.writeName("ruleFamilyIds");
    writeIntArray(serializer, exclusion.ruleFamilyIds);
    rule_writers_detail::writeSummaries(serializer, exclusion.rulesSummary);
    // Unlike "guid", which goes through writeUuid and is written as a UUID text even when nil,
    // this identifier may be absent and uses the optional helper.
    utils::writeOptionalUuid(serializer, "exclusionUuid", exclusion.exclusionUuid);
    serializer.writeName("targetUuids");
    writeUuidArray(serializer, exclusion.targetUuids);
    serializer.writeName("ruleUuids");
    writeUuidArray(serializer, exclusion.ruleUuids);
    serializer.endObject();
    return serializer;
}

// Resembles serializeExclusion but has no "guid", no rule family ids and no UUID members. In their
// place it ends with "targets", whose value comes from serializeTargets.
utils::ISerializer& serializeExclusionTemplate(utils::ISerializer& serializer,
                                               const da::ExclusionTemplateForWizard& exclusion)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(exclusion.id);
    rule_writers_detail::writeAuthorToDefinition(serializer, exclusion.author, exclusion.timestamp, exclusion.enabled,
                                                 exclusion.state, exclusion.definition);
    rule_writers_detail::writeSummaries(serializer, exclusion.rulesSummary);
    serializer.writeName("targets");
    serializeTargets(serializer, exclusion.targets);
    serializer.endObject();
    return serializer;
}

// Checks the lists first and returns at the first one that has an element. Only the size of a list
// matters, not its contents: a file name list holding one empty text already gives true.
bool hasAnyCriterion(const da::ExclusionConditionGroup& criteria)
{
    // Taking addresses avoids copying seven vectors into the initializer list. It works because
    // the lists share one type; a field of another type needs its own test, like the two below.
    for (const auto* list : {&criteria.fileNames, &criteria.filePaths, &criteria.cmdLines, &criteria.signers,
                             &criteria.sha1Hashes, &criteria.sha256Hashes, &criteria.users})
        if (!list->empty())
            return true;
    // A signature type of 0 still counts, since the test is whether a value is present and not
    // whether it is nonzero. An operator with no signature type counts as well.
    return criteria.signType.has_value() || !criteria.signTypeOperator.empty();
}

}  // namespace web
