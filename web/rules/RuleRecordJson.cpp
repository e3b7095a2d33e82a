/*
 * Renders a rule record as JSON text and grades severity scores into levels. ruleRecordJson
 * streams the members straight into the serializer, so the order of the calls is the order of the
 * keys, and each name must be followed by its value. It writes the stored severity as it is; the
 * level is worked out by severityLevelOfScore when copyRuleMetadata fills a record.
 */
#include "web/rules/RuleRecordJson.h"

#include <string>

#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/utils/UuidText.h"
#include "db/access/Rule.h"

namespace web
{

int severityLevelOfScore(int score) noexcept
{
    // The range is tested first because the comparisons below would turn 0 into level 1 and 101
    // into level 3.
    if (score < 1 || score > 100)
        return 0;
    return score < 40 ? 1 : score < 70 ? 2 : 3;
}

std::string ruleRecordJson(const da::Rule& rule)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("id").writeNumber(rule.id);
    json.writeName("ruleFamilyId").writeNumber(rule.ruleFamilyId);
    json.writeName("guid").writeString(utils::toUuidString(rule.guid));
    json.writeName("name").writeString(rule.name);
    json.writeName("message").writeString(rule.message);
    json.writeName("category").writeString(rule.category);
    json.writeName("severity").writeNumber(rule.severity);
    json.writeName("severityScore").writeNumber(rule.severityScore);
    // Written raw to give a JSON true or false; writeString would make it a quoted text.
    json.writeName("enabled").writeRaw(rule.enabled ? "true" : "false");
    json.writeName("status").writeNumber(rule.status);
    json.writeName("author").writeString(rule.author);
    json.writeName("valid").writeRaw(rule.valid ? "true" : "false");
    json.writeName("timestamp").writeDateTime(rule.timestamp);
    json.writeName("description").writeString(rule.description);
    json.writeName("maliciousCauses").writeString(rule.maliciousCauses);
    json.writeName("benignCauses").writeString(rule.benignCauses);
    json.writeName("recommendedActions").writeString(rule.recommendedActions);
    json.writeName("osNameId").writeNumber(static_cast<int>(rule.osNameId));
    json.writeName("mitreFields").beginArray();
    for (const da::MitreField& field : rule.mitreFields)
    {
        // Each array element has to be announced before its object is opened.
        json.nextElement();
        json.beginObject();
        json.writeName("id").writeString(field.id);
        json.writeName("name").writeString(field.name);
        json.endObject();
    }
    json.endArray();
    // The tag names also go out as one text, with the literal characters "&#1;" between them: tags
    // A and B give "A&#1;B". The same tags follow as objects in "tagsArray".
    std::string joined;
    for (const da::LocalizedName& tag : rule.tags)
        joined += (joined.empty() ? "" : "&#1;") + tag.name;
    json.writeName("tags").writeString(joined);
    json.writeName("tagsArray").beginArray();
    for (const da::LocalizedName& tag : rule.tags)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("name").writeString(tag.name);
        utils::writeOptionalText(json, "localizedName", tag.localizedName);
        json.endObject();
    }
    json.endArray();
    json.writeName("actions").writeNumber(rule.actions);
    utils::writeOptionalNumber(json, "usersActions", rule.usersActions);
    json.writeName("accessGroupName").writeString(rule.accessGroupName);
    json.writeName("hitCount").writeNumber(rule.hitCount);
    json.writeName("changedBy").writeString(rule.changedBy);
    json.writeName("changeType").writeNumber(static_cast<int>(rule.changeType));
    // The key is written in either case, with null for a rule that has no end of muting.
    json.writeName("endMute");
    if (rule.endMute)
        json.writeDateTime(*rule.endMute);
    else
        json.writeRaw("null");
    json.writeName("xml").writeString(rule.xml);
    // This is the index copyRuleMetadata takes from the metadata's parameters, so reordering those
    // alternatives would change the meaning of stored numbers.
    json.writeName("extendedIncidentRuleDefinition").writeNumber(rule.extendedIncidentRuleDefinitionIndex);
    // A nil creator marks an internal rule, the same test by which RuleImporter tells built-in
    // rules from user rules.
    json.writeName("isInternal").writeRaw(rule.creatorUuid.is_nil() ? "true" : "false");
    json.endObject();
    return json.takeText();
}

}  // namespace web
