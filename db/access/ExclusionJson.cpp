#include "db/access/ExclusionJson.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid_io.hpp>

#include "common/serialization/ISerializer.h"
#include "db/access/Exclusion.h"

namespace da
{

namespace exclusion_json_detail
{

void writeBool(ISerializer& serializer, bool value)
{
    serializer.writeRaw(value ? "true" : "false");
}

void writeUuid(ISerializer& serializer, const boost::uuids::uuid& uuid)
{
    serializer.writeString(boost::uuids::to_string(uuid));
}

void writeTexts(ISerializer& serializer, std::string_view name, const std::vector<std::string>& texts)
{
    serializer.writeName(name);
    serializer.beginArray();
    for (const auto& text : texts)
    {
        serializer.nextElement();
        serializer.writeString(text);
    }
    serializer.endArray();
}

void writeUuids(ISerializer& serializer, std::string_view name, const std::vector<boost::uuids::uuid>& uuids)
{
    serializer.writeName(name);
    serializer.beginArray();
    for (const auto& uuid : uuids)
    {
        serializer.nextElement();
        writeUuid(serializer, uuid);
    }
    serializer.endArray();
}

void writeGroup(ISerializer& serializer, std::string_view name, const ExclusionConditionGroup& group)
{
    serializer.writeName(name);
    serializer.beginObject();
    writeTexts(serializer, "fileNames", group.fileNames);
    writeTexts(serializer, "filePaths", group.filePaths);
    writeTexts(serializer, "cmdLines", group.cmdLines);
    writeTexts(serializer, "signers", group.signers);
    writeTexts(serializer, "sha1Hashes", group.sha1Hashes);
    writeTexts(serializer, "sha256Hashes", group.sha256Hashes);
    writeTexts(serializer, "users", group.users);
    serializer.writeName("signType");
    if (group.signType)
        serializer.writeNumber(*group.signType);
    else
        serializer.writeRaw("null");
    serializer.writeName("signTypeOperator");
    serializer.writeString(group.signTypeOperator);
    serializer.endObject();
}

void writeSimpleDefinition(ISerializer& serializer, const ExclusionSimpleDefinition& simple)
{
    serializer.writeName("simpleDefinition");
    serializer.beginObject();
    writeGroup(serializer, "0", simple.process);
    writeGroup(serializer, "1", simple.parentProcess);
    writeGroup(serializer, "2", simple.ancestor);
    serializer.writeName("operations");
    serializer.beginArray();
    for (const auto operation : simple.operations)
    {
        serializer.nextElement();
        serializer.writeNumber(operation);
    }
    serializer.endArray();
    serializer.writeName("referToElfFile");
    writeBool(serializer, simple.referToElfFile);
    serializer.endObject();
}

void writeDefinition(ISerializer& serializer, const ExclusionDefinition& definition)
{
    serializer.writeName("definition");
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
    writeSimpleDefinition(serializer, definition.simpleDefinition);
    writeTexts(serializer, "actions", definition.actions);
    serializer.endObject();
}

void writeRuleSummary(ISerializer& serializer, const ExclusionRuleSummary& rule)
{
    serializer.beginObject();
    serializer.writeName("severity");
    serializer.writeNumber(rule.severity);
    serializer.writeName("severityScore");
    serializer.writeNumber(rule.severityScore);
    serializer.writeName("ruleId");
    serializer.writeNumber(rule.ruleId);
    serializer.writeName("ruleFamilyId");
    serializer.writeNumber(rule.ruleFamilyId);
    serializer.writeName("name");
    serializer.writeString(rule.name);
    serializer.writeName("author");
    serializer.writeString(rule.author);
    serializer.writeName("category");
    serializer.writeString(rule.category);
    serializer.writeName("status");
    serializer.writeNumber(rule.status);
    serializer.endObject();
}

}  // namespace exclusion_json_detail

void writeExclusionJson(ISerializer& serializer, const Exclusion& exclusion)
{
    using namespace exclusion_json_detail;
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(exclusion.id);
    serializer.writeName("guid");
    writeUuid(serializer, exclusion.guid);
    serializer.writeName("author");
    serializer.writeString(exclusion.author);
    serializer.writeName("timestamp");
    serializer.writeDateTime(exclusion.timestamp);
    serializer.writeName("enabled");
    writeBool(serializer, exclusion.enabled);
    serializer.writeName("state");
    serializer.writeNumber(exclusion.state);
    writeDefinition(serializer, exclusion.definition);
    serializer.writeName("ruleFamilyIds");
    serializer.beginArray();
    for (const auto id : exclusion.ruleFamilyIds)
    {
        serializer.nextElement();
        serializer.writeNumber(id);
    }
    serializer.endArray();
    serializer.writeName("rulesSummary");
    serializer.beginArray();
    for (const auto& rule : exclusion.rulesSummary)
    {
        serializer.nextElement();
        writeRuleSummary(serializer, rule);
    }
    serializer.endArray();
    serializer.writeName("exclusionUuid");
    if (exclusion.exclusionUuid)
        writeUuid(serializer, *exclusion.exclusionUuid);
    else
        serializer.writeRaw("null");
    writeUuids(serializer, "targetUuids", exclusion.targetUuids);
    writeUuids(serializer, "ruleUuids", exclusion.ruleUuids);
    serializer.endObject();
}

}  // namespace da
