/*
 * Converts rule exclusions between the public API's JSON and the connect API's message. Reading
 * takes most fields from the reply, but the scopes from the data-access object, looked up by the
 * exclusion's numeric id. Writing builds the JSON body from the message and takes the name and
 * note from the XML definition where it has them. Reading reports a bad reply by its result, while
 * writing lets an exception through when the definition is not XML.
 */
#include "cloud/connect/ExclusionConversions.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/UuidText.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/Target.h"
#include "quillet/incident_management/v2/types.pb.h"

namespace vq::server::connect_integration
{

namespace
{

namespace v2 = korvan::quillet::incident_management::v2;

// A member of another kind, such as a number or null, throws instead of being turned into text.
std::string memberString(const utils::JsonValuePtr& object, const char* name)
{
    const utils::JsonValuePtr value = utils::JsonObject::get(object, name);
    if (!value->isString())
        throw utils::JsonParserError(0, "The value can not be converted to string type");
    return value->text();
}

// Just the JSON literals true and false pass; a 1 or the string "true" throws.
bool memberBool(const utils::JsonValuePtr& object, const char* name)
{
    const utils::JsonValuePtr value = utils::JsonObject::get(object, name);
    if (value->kind() != utils::JsonValue::True && value->kind() != utils::JsonValue::False)
        throw utils::JsonParserError(0, "The value can not be converted to bool type");
    return value->kind() == utils::JsonValue::True;
}

// A missing element and an empty one both give an empty string, and buildExclusionBody treats them
// alike.
std::string descriptionText(const pugi::xml_document& document, const char* path)
{
    const pugi::xpath_node found = document.select_node(path);
    // The element's text as text: entities are resolved, so writing it back into a new definition does not
    // escape it a second time.
    return found ? std::string(found.node().text().get()) : std::string();
}

}  // namespace

// Scopes are appended to those the exclusion already has, so a message filled twice would list its
// targets twice.
void addExclusionScopes(da::IConsoleExclusionsData& data, std::int32_t exclusionId, v2::EdrRuleExclusion& exclusion)
{
    for (const da::Target& target : data.getTargetsDetailsForExclusion(exclusionId))
    {
        // A scope can name its target by UUID only, so a target without one is left out.
        if (!target.uuid)
            continue;
        v2::EdrRuleScope* scope = exclusion.add_scopes();
        if (target.isTreeGroup)
            scope->set_device_group_uuid(utils::toUuidString(*target.uuid));
        else
            scope->set_device_uuid(utils::toUuidString(*target.uuid));
    }
}

// The fields are written as they are read, so after false the exclusion may be partly filled and
// should not be used. The rule UUIDs are appended, which calls for a fresh message.
bool readExclusionReply(da::IConsoleExclusionsData& data, const std::string& reply, v2::EdrRuleExclusion& exclusion)
{
    try
    {
        const utils::JsonValuePtr document = utils::JsonValue::parseTextShared(reply, true);
        const utils::JsonValuePtr object = utils::JsonObject::get(document, "EXCLUSION");
        exclusion.set_xml_definition(memberString(object, "body"));
        exclusion.set_uuid(memberString(object, "uuid"));
        exclusion.set_display_name(memberString(object, "name"));
        exclusion.set_enabled(memberBool(object, "enabled"));
        exclusion.set_note(memberString(object, "note"));
        exclusion.set_author_uuid(memberString(object, "creatorUuid"));
        exclusion.set_editor_uuid(memberString(object, "editorUuid"));
        for (const utils::JsonValuePtr& rule : utils::JsonObject::get(object, "ruleUuids")->asArray().elements())
        {
            if (!rule->isString())
                return false;
            exclusion.add_rule_uuids(rule->text());
        }
        // The targets are read last, so a reply that fails an earlier check costs no data access.
        const std::int64_t id = utils::JsonObject::get(object, "id")->asInt();
        addExclusionScopes(data, static_cast<std::int32_t>(id), exclusion);
        return true;
    }
    catch (const std::exception&)
    {
        // A failure while reading the targets ends here too, so false does not always mean that
        // the reply was malformed.
        return false;
    }
}

// The pair is the name, then the note, which the definition keeps in its comment element. A name
// written as "A &amp; B" with no comment element gives "A & B" and an empty note.
std::pair<std::string, std::string> readExclusionDescription(const std::string& xml)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_comments);
    if (!parsed || !document.first_child())
        throw std::runtime_error(fmt::format("The exclusion definition is not XML: {}", parsed.description()));
    return {descriptionText(document, "rule/description/name"), descriptionText(document, "rule/description/comment")};
}

// The definition's own texts win over the message's fields. If the XML names "Backup" without a
// comment, and the message shows "Old" with note "n1", the body gets "Backup" and "n1".
std::string buildExclusionBody(const v2::EdrRuleExclusion& exclusion)
{
    auto [name, note] = readExclusionDescription(exclusion.xml_definition());
    // The stored definition may have lost its description: what the exclusion shows stays then, or a switch
    // would blank its name and note.
    if (name.empty())
        name = exclusion.display_name();
    if (note.empty())
        note = exclusion.note();
    auto body = std::make_shared<utils::JsonObject>();
    body->set("autoResolve", utils::JsonValue::makeBool(false));
    body->set("body", utils::JsonValue::makeString(exclusion.xml_definition()));
    body->set("name", utils::JsonValue::makeString(name));
    body->set("note", utils::JsonValue::makeString(note));
    auto rules = std::make_shared<utils::JsonArray>();
    for (const std::string& rule : exclusion.rule_uuids())
        rules->elements().push_back(utils::JsonValue::makeString(rule));
    body->set("ruleUuids", rules);
    auto targets = std::make_shared<utils::JsonArray>();
    for (const v2::EdrRuleScope& scope : exclusion.scopes())
    {
        // Devices and groups go into one flat list of UUIDs, without their kind. A scope with
        // neither set gives an empty text and is skipped.
        const std::string& uuid = scope.has_device_uuid()         ? scope.device_uuid()
                                  : scope.has_device_group_uuid() ? scope.device_group_uuid()
                                                                  : std::string();
        if (!uuid.empty())
            targets->elements().push_back(utils::JsonValue::makeString(uuid));
    }
    body->set("targetUuids", targets);
    body->set("enabled", utils::JsonValue::makeBool(exclusion.enabled()));
    return utils::JsonValue::writeShared(body);
}

}  // namespace vq::server::connect_integration
