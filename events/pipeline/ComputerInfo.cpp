/*
 * Builds a computer's lists of groups and tags from the groups tree or from JSON, and writes them
 * as JSON. toJson and fromJson use the same two member names and must change together. Only
 * fromGroupsLookup converts text to UTF-8; the JSON methods pass strings on as they are.
 */
#include "events/pipeline/ComputerInfo.h"

#include <stdexcept>

#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/serialization/ISerializer.h"
#include "common/utils/TextConversion.h"
#include "events/pipeline/IComputerGroupsLookup.h"

namespace events
{

namespace
{

// A missing member is an error that carries the object's line, not an empty list, so a computer
// without tags still needs an empty array in the JSON.
std::vector<std::string> stringMember(const utils::JsonObject& object, const char* name)
{
    const utils::JsonValuePtr member = object.find(name);
    if (!member)
        throw utils::JsonParserError(object.line(), std::string("The requested field can not be found: ") + name);
    return member->asStringVector();
}

void writeStrings(utils::ISerializer& serializer, const char* name, const std::vector<std::string>& values)
{
    serializer.writeName(name);
    serializer.beginArray();
    for (const std::string& value : values)
    {
        serializer.nextElement();
        serializer.writeString(value);
    }
    serializer.endArray();
}

}  // namespace

ComputerInfo ComputerInfo::fromGroupsLookup(const IComputerGroupsLookup& groupsManager, std::int32_t computerId,
                                            std::optional<std::vector<std::string>> tags)
{
    const auto computer = groupsManager.findComputer(computerId);
    if (!computer)
        throw utils::DomainError(utils::ErrorCode::NotFound, "Could not find the group");

    ComputerInfo info;
    // The walk starts at the parent because the computer's node is not itself a group. For a
    // computer in Sales under Root the list becomes Sales, Root.
    for (auto group = computer->parent; group; group = group->parent)
        info.computerGroups.push_back(utils::toUtf8(group->name));
    // Given tags win even when the list is empty; the stored ones are consulted only when no list
    // was passed at all.
    if (tags)
    {
        info.computerTags = std::move(*tags);
    }
    else if (const auto stored = groupsManager.getComputerTags(computerId))
    {
        for (const std::u16string& tag : *stored)
            info.computerTags.push_back(utils::toUtf8(tag));
    }
    return info;
}

ComputerInfo ComputerInfo::fromJson(const utils::JsonObject& object)
{
    ComputerInfo info;
    info.computerGroups = stringMember(object, "computerGroups");
    info.computerTags = stringMember(object, "computerTags");
    return info;
}

void ComputerInfo::toJson(utils::ISerializer& serializer) const
{
    serializer.beginObject();
    writeStrings(serializer, "computerGroups", computerGroups);
    writeStrings(serializer, "computerTags", computerTags);
    serializer.endObject();
}

}  // namespace events
