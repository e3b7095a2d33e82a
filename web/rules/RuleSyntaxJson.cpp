/*
 * Turns the syntax tables of the rule editor into nested JSON objects, with each list of names as
 * an array of strings. The serializer is driven as a stream, so every begin needs its end in the
 * right place, and keys come out in the order the tables iterate.
 */
#include "web/rules/RuleSyntaxJson.h"

#include <string>
#include <vector>

#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "rules/definitions/RuleSyntax.h"

namespace web
{

namespace
{

// Writes the value for a name the caller has just written; an empty list gives an empty array, so
// the key never lacks a value.
void writeNames(utils::JsonSerializer& json, const std::vector<std::u16string>& names)
{
    json.beginArray();
    for (const std::u16string& name : names)
    {
        json.nextElement();
        json.writeString(utils::toUtf8(name));
    }
    json.endArray();
}

}  // namespace

std::string ruleSyntaxReplyJson(const rules::xmlEditorUtils::RuleSyntax& syntax)
{
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("syntax").beginObject();

    json.writeName("tags").beginObject();
    for (const auto& [element, tag] : syntax.tags)
    {
        // One tag becomes {"children": [names], "attrs": {attribute: [values]}}.
        json.writeName(utils::toUtf8(element)).beginObject();
        json.writeName("children");
        writeNames(json, tag.children);
        json.writeName("attrs").beginObject();
        for (const auto& [attribute, values] : tag.attrs)
        {
            json.writeName(utils::toUtf8(attribute));
            writeNames(json, values);
        }
        // The first call closes "attrs", the second the tag itself.
        json.endObject();
        json.endObject();
    }
    json.endObject();

    json.writeName("properties").beginObject();
    for (const auto& [component, properties] : syntax.properties)
    {
        json.writeName(utils::toUtf8(component)).beginObject();
        // A property maps to a single type name, so its value is a plain string, not an array.
        for (const auto& [property, type] : properties)
            json.writeName(utils::toUtf8(property)).writeString(utils::toUtf8(type));
        json.endObject();
    }
    json.endObject();

    json.writeName("types").beginObject();
    for (const auto& [type, keywords] : syntax.types)
    {
        json.writeName(utils::toUtf8(type));
        writeNames(json, keywords);
    }
    json.endObject();

    json.writeName("indentTags");
    writeNames(json, syntax.indentTags);

    // Closes "syntax", then the outer object.
    json.endObject();
    json.endObject();
    return json.takeText();
}

}  // namespace web
