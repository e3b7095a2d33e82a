/*
 * Turns a JSON array of hashes into a list of distinct module identifiers. readHashList walks the
 * elements once; each one yields an identifier, possibly empty, and the shared steps after the
 * branches decide whether it is invalid, a repeat or kept. A wrong JSON kind or a bad digit ends
 * the whole read with a JsonParserError, while a text of the wrong length is only counted, so the
 * other entries survive it.
 */
#include "web/handlers/HashList.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"

namespace web
{
namespace
{

// A text of exactly 2 * N hexadecimal digits; anything else, null included, is no digest.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> digestOf(const utils::JsonValue& value)
{
    if (value.kind() == utils::JsonValue::Null)
        return std::nullopt;
    if (!value.isString())
        throw utils::JsonParserError(value.line(), "The value can not be converted to string type");
    // N counts bytes: 20 asks for 40 characters and 32 for 64. A 64-digit text under "sha1"
    // therefore gives no digest.
    if (value.text().size() != 2 * N)
        return std::nullopt;
    const utils::UniqueModuleIdentifier identifier = utils::UniqueModuleIdentifier::fromHexString(value.text());
    if constexpr (N == 20)
        return identifier.sha1;
    else
        return identifier.sha256;
}

const utils::JsonValue& member(const utils::JsonValue& element, const char* name)
{
    const utils::JsonValuePtr found = element.asObject().find(name);
    // A missing member is an error, unlike a member that is present and null, which digestOf
    // accepts.
    if (!found)
        throw utils::JsonParserError(element.line(), std::string("The requested field can not be found: ") + name);
    return *found;
}

}  // namespace

HashList readHashList(const utils::JsonValue& array)
{
    if (!array.isArray())
        throw utils::JsonParserError(array.line(), "The value can not be converted to array type");
    HashList list;
    std::unordered_set<utils::UniqueModuleIdentifier> seen;
    for (const utils::JsonValuePtr& element : array.asArray().elements())
    {
        ++list.elementCount;
        utils::UniqueModuleIdentifier identifier;
        try
        {
            if (element->isObject())
            {
                identifier.sha1 = digestOf<20>(member(*element, "sha1"));
                identifier.sha256 = digestOf<32>(member(*element, "sha256"));
            }
            else if (element->isString())
            {
                const std::string& text = element->text();
                if (text.size() == 40 || text.size() == 64)
                    identifier = utils::UniqueModuleIdentifier::fromHexString(text);
                else
                    list.invalidText += text + "\r\n";
            }
            else
            {
                throw utils::JsonParserError(element->line(), "The value can not be converted to string type");
            }
        }
        catch (const utils::JsonParserError&)
        {
            throw;
        }
        catch (const std::runtime_error& e)
        {
            // A digit that is not hexadecimal: malformed input like any other.
            throw utils::JsonParserError(element->line(), e.what());
        }
        // An object with one usable digest passes; one with two nulls ends here and, unlike a
        // text, adds nothing to invalidText.
        if (identifier.empty())
        {
            ++list.invalidCount;
            continue;
        }
        // A repeat is dropped but stays in elementCount: the same hash three times gives
        // elementCount 3, one identifier and invalidCount 0.
        if (seen.insert(identifier).second)
            list.identifiers.push_back(std::move(identifier));
    }
    return list;
}

}  // namespace web
