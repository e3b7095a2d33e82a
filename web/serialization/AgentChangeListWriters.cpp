/*
 * Turns the change records agents fetch into JSON, straight into the caller's serializer, and
 * hands that serializer back. The ban hash and rule writers produce one object each, so an
 * enclosing array and its nextElement calls are the caller's task; the others write their complete
 * value, lists included. Nothing is kept between calls. Each begin call is matched by its end call
 * in the same function, and a member's name has to be written before its value.
 */
#include "web/serialization/AgentChangeListWriters.h"

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{

utils::ISerializer& serializeBanHashInfo(utils::ISerializer& serializer, const da::BanHashInfo& entry)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(entry.id);
    serializer.writeName("sha1");
    serializer.writeString(entry.sha1);
    serializer.writeName("sha256");
    serializer.writeString(entry.sha256);
    serializer.writeName("blocked");
    writeBool(serializer, entry.blocked);
    serializer.writeName("shouldClean");
    writeBool(serializer, entry.shouldClean);
    serializer.writeName("targetUuids");
    writeUuidArray(serializer, entry.targetUuids);
    serializer.endObject();
    return serializer;
}

// The optional members stay in the object when they have no value, so a rule has the same set of
// members each time.
utils::ISerializer& serializeChangedRule(utils::ISerializer& serializer, const da::ChangedRule& rule)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(rule.id);
    serializer.writeName("familyId");
    serializer.writeNumber(rule.familyId);
    // The writeOptional helpers take the name and write it themselves; a writeName before them
    // would put the name out twice.
    utils::writeOptionalText(serializer, "body", rule.body);
    serializer.writeName("enabled");
    writeBool(serializer, rule.enabled);
    utils::writeOptionalNumber(serializer, "usersActions", rule.usersActions);
    serializer.writeName("diagnosticTask");
    // The name is already written, so both branches must put out exactly one value after it,
    // either an object or null.
    if (rule.diagnosticTask)
    {
        serializer.beginObject();
        serializer.writeName("taskId");
        serializer.writeNumber(rule.diagnosticTask->taskId);
        serializer.writeName("isActive");
        writeBool(serializer, rule.diagnosticTask->isActive);
        serializer.endObject();
    }
    else
    {
        // Raw, because writeString would produce the quoted text "null".
        serializer.writeRaw("null");
    }
    serializer.endObject();
    return serializer;
}

// The version is written outside the list, so it reaches the agent even when nothing changed:
// version 12 with no changes gives {"lastVersion": 12, "changed": []}.
utils::ISerializer& serializeChangedExclusions(utils::ISerializer& serializer,
                                               const da::ChangedRuleEngineData<da::ChangedExclusion>& exclusions)
{
    serializer.beginObject();
    serializer.writeName("lastVersion");
    serializer.writeNumber(exclusions.lastVersion);
    serializer.writeName("changed");
    serializer.beginArray();
    for (const auto& exclusion : exclusions.changed)
    {
        // Needed before each element of an array, ahead of the element's own beginObject.
        serializer.nextElement();
        serializer.beginObject();
        serializer.writeName("id");
        serializer.writeNumber(exclusion.id);
        utils::writeOptionalText(serializer, "body", exclusion.body);
        serializer.writeName("enabled");
        writeBool(serializer, exclusion.enabled);
        serializer.writeName("ruleFamilyIds");
        writeIntArray(serializer, exclusion.ruleFamilyIds);
        serializer.endObject();
    }
    serializer.endArray();
    serializer.endObject();
    return serializer;
}

// Two nested arrays, each with its own nextElement calls: one per module and one per changed tag.
// A module without changed tags still gets an empty inner array.
utils::ISerializer& serializeChangedModuleTags(utils::ISerializer& serializer,
                                               const std::vector<da::ChangedModuleTags>& modules)
{
    serializer.beginArray();
    for (const auto& module : modules)
    {
        serializer.nextElement();
        serializer.beginObject();
        // Writes the module's identifying members into the object that is already open, so it has
        // to stay between beginObject and endObject.
        module.module.serialize(serializer);
        serializer.writeName("changedTags");
        serializer.beginArray();
        for (const auto& change : module.changedTags)
        {
            serializer.nextElement();
            serializer.beginObject();
            serializer.writeName("tag");
            serializer.writeString(change.tag);
            serializer.writeName("removed");
            writeBool(serializer, change.removed);
            utils::writeOptionalText(serializer, "localized", change.localized);
            serializer.endObject();
        }
        serializer.endArray();
        serializer.endObject();
    }
    serializer.endArray();
    return serializer;
}

// Unlike the tags, each module has a single flag here, with the ids of its targets as a plain
// array of numbers.
utils::ISerializer& serializeChangedSafeFlags(utils::ISerializer& serializer,
                                              const std::vector<da::ChangedModuleSafeFlag>& flags)
{
    serializer.beginArray();
    for (const auto& flag : flags)
    {
        serializer.nextElement();
        serializer.beginObject();
        flag.module.serialize(serializer);
        serializer.writeName("safe");
        writeBool(serializer, flag.safe);
        serializer.writeName("targets");
        writeIntArray(serializer, flag.targets);
        serializer.endObject();
    }
    serializer.endArray();
    return serializer;
}

}  // namespace web
