/*
 * Turns the text of a JSON array column into names with optional translations, parsing the whole
 * text first and then copying the members out element by element.
 */
#include "db/access/LocalizedName.h"

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"

namespace da
{

std::vector<LocalizedName> parseJsonArrayColumn(std::string_view text)
{
    // The parsed tree belongs to root and elements refers into it, so root has to live until the
    // loop ends.
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(text);
    const auto& elements = root->asArray().elements();
    std::vector<LocalizedName> names;
    names.reserve(elements.size());
    for (const auto& element : elements)
    {
        const utils::JsonObject& object = element->asObject();
        const auto name = object.find("name");
        // The error carries the line of the element, which leads to the faulty object in a long
        // array.
        if (!name)
            throw utils::JsonParserError(element->line(),
                                         fmt::format("The requested field can not be found: {}", "name"));
        LocalizedName entry{name->asString(), std::nullopt};
        if (const auto localized = object.find("localizedName"); localized && !localized->isNull())
            entry.localizedName = localized->asString();
        names.push_back(std::move(entry));
    }
    return names;
}

}  // namespace da
