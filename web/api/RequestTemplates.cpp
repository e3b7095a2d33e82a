/*
 * Builds the JSON texts of backend requests from parsed query parameters, request bodies and plain
 * values. Each builder prepares its fragments first and then puts them into one fixed fmt
 * template, where doubled braces stand for literal ones. Texts that go between quotation marks are
 * escaped or checked beforehand, and texts that stand unquoted are checked to be numbers, apart
 * from the filter tree, which the caller supplies as finished JSON. An empty result from
 * buildSingleObjectRequestJson or buildHashesRequestJson means that the input gives no request,
 * whereas input of a wrong form throws.
 */
#include "web/api/RequestTemplates.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/json/JsonObject.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TextEscaping.h"
#include "common/utils/UuidText.h"
#include "web/api/ApiError.h"

namespace api_helper
{
namespace request_templates_detail
{

// Closes one JSON string and opens the next. The templates supply only the outermost quotation
// marks, so "id" and "name" joined by this become ["id", "name"].
constexpr std::string_view kFieldSeparator = "\", \"";

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optionally signed decimal integer: the one form of an id that may stand unquoted in JSON.
bool isDecimalInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    return isDigits(text);
}

// Names are compared exactly, including case.
bool isKnownField(std::string_view name, std::span<const std::string> defaultFields,
                  std::span<const std::string> extraFields)
{
    return std::find(defaultFields.begin(), defaultFields.end(), name) != defaultFields.end() ||
           std::find(extraFields.begin(), extraFields.end(), name) != extraFields.end();
}

void appendField(std::string& out, std::string_view field)
{
    // An empty out marks the first field, which takes no separator before it.
    if (!out.empty())
        out += kFieldSeparator;
    out += utils::jsonEscape(field);
}

// The numbers 1 and 2 give 1,2; an empty span gives an empty text, so the brackets of the template
// still form a valid empty array.
std::string joinNumbers(std::span<const std::int32_t> numbers)
{
    return fmt::format("{}", fmt::join(numbers, ","));
}

std::string hashesObject(const std::optional<std::array<std::uint8_t, 20>>& sha1,
                         const std::optional<std::array<std::uint8_t, 32>>& sha256)
{
    // An all-zero digest is no digest: it is written as null, as every digest of the API is.
    const auto digest = [](const auto& value) -> std::string {
        if (!value || std::all_of(value->begin(), value->end(), [](std::uint8_t b) { return b == 0; }))
            return "null";
        // The quotation marks are added here and not in the template, because null has to stand
        // without them.
        return "\"" + utils::toHexString(value->data(), value->size(), false) + "\"";
    };
    return fmt::format("{{\"sha1\": {}, \"sha256\": {}}}", digest(sha1), digest(sha256));
}

std::optional<std::string> optionalStringMember(const utils::JsonObject& body, std::string_view name)
{
    const auto value = body.find(name);
    if (!value)
        return std::nullopt;
    // An absent member is fine, but one of another type is an error that carries its line in the
    // body.
    if (!value->isString())
        throw utils::JsonParserError(value->line(), "The value can not be converted to string type");
    return value->text();
}

// Lenient as the console's forms are: a boolean, a number (non-zero is true) or a text of either.
std::optional<bool> optionalBoolMember(const utils::JsonObject& body, std::string_view name)
{
    const auto value = body.find(name);
    if (!value)
        return std::nullopt;
    switch (value->kind())
    {
    case utils::JsonValue::True:
        return true;
    case utils::JsonValue::False:
        return false;
    case utils::JsonValue::Int:
    case utils::JsonValue::UInt:
        return value->intValue() != 0;
    case utils::JsonValue::Double:
        return value->doubleValue() != 0.0;
    case utils::JsonValue::String:
        // Once the text is known to be a decimal integer, any character besides '-' and '0' is a
        // non-zero digit: "-00" is false and "007" is true. Other words, such as "yes", are false
        // and not an error.
        return utils::equalsIgnoringAsciiCase(value->text(), "true") ||
               (isDecimalInteger(value->text()) && value->text().find_first_not_of("-0") != std::string::npos);
    default:
        throw utils::JsonParserError(value->line(), "The value can not be converted to string type");
    }
}

// JSON string content: what may stand between two quotation marks as it is. No bare quotation mark or
// control character, and every backslash starts a complete escape.
bool isJsonStringContent(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Where char is signed, bytes of multi-byte UTF-8 characters are negative and would pass
        // for control characters without this cast.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c < 0x20)
            return false;
        if (c != '\\')
            continue;
        // A lone backslash at the end would escape the closing quotation mark of the template.
        if (++i == text.size())
            return false;
        if (text[i] == 'u')
        {
            if (i + 4 >= text.size())
                return false;
            for (std::size_t k = 1; k <= 4; ++k)
                if (utils::findHexDigitValue(static_cast<unsigned char>(text[i + k])) < 0)
                    return false;
            // Moves to the last hex digit; the loop's own increment then steps past it.
            i += 4;
        }
        else if (std::string_view("\"\\/bfnrt").find(text[i]) == std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace request_templates_detail

// Without a select the default fields are taken, with "*" the extra ones too, and otherwise the
// comma-separated names that either list knows. Unknown names are dropped silently, so the result
// is empty when none is known.
std::string buildRequiredFields(const std::optional<std::string>& select, std::span<const std::string> defaultFields,
                                std::span<const std::string> extraFields)
{
    using namespace request_templates_detail;
    std::string result;
    if (!select || *select == "*")
    {
        for (const auto& field : defaultFields)
            appendField(result, field);
        // Within this branch a present select can only be "*".
        if (select)
            for (const auto& field : extraFields)
                appendField(result, field);
        return result;
    }
    std::string_view rest = *select;
    while (true)
    {
        const auto comma = rest.find(',');
        // For the last name comma is npos, and substr then takes all that remains. Names are not
        // trimmed: in "id, name" the second is looked up with its leading space.
        const std::string_view name = rest.substr(0, comma);
        if (isKnownField(name, defaultFields, extraFields))
            appendField(result, name);
        if (comma == std::string_view::npos)
            return result;
        rest.remove_prefix(comma + 1);
    }
}

std::optional<std::string> parseGroupBy(const QueryParameters& parameters)
{
    constexpr std::string_view prefix = "groupby((";
    constexpr std::string_view suffix = "))";
    const std::string_view apply = parameters.apply ? std::string_view(*parameters.apply) : std::string_view{};
    // An absent "$apply" is an empty view here and fails the length test.
    if (apply.size() < prefix.size() + suffix.size() || !apply.starts_with(prefix) || !apply.ends_with(suffix))
        return std::nullopt;
    // For "groupby((name))" this takes 15 - 9 - 2 = 4 characters from position 9, which is "name".
    const auto field = apply.substr(prefix.size(), apply.size() - prefix.size() - suffix.size());
    // A field never spans lines; a text that does is not the grouping form.
    if (field.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return std::string(field);
}

// Returns a complete member with its trailing comma, ready to stand before further members. Group
// 1 is used when the query names no access group.
std::string makeGroupMember(const QueryParameters& parameters)
{
    if (!parameters.accessGroup)
        return "\"groupId\": 1,";
    const std::string& group = *parameters.accessGroup;
    if (group.empty())
        throw ApiError(400, api_message::IncorrectAccessGroup);
    if (!utils::tryParseUuid(group, true))
        throw ApiError(400, api_message::IncorrectUuid);
    std::string upper = group;
    // The conversion touches ASCII letters only and does not depend on the locale.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    // Only hexadecimal digits, dashes and braces get here: nothing in it needs escaping.
    return fmt::format("\"groupUuid\": \"{}\",", upper);
}

// Each optional fragment brings its own trailing comma and is empty when unused, which leaves just
// a blank line. That works because "skip" and "top" always follow them; a new optional fragment
// must stay before those two.
std::string buildGridRequestJson(const QueryParameters& parameters, std::string_view filterTree,
                                 std::span<const std::string> defaultFields, std::span<const std::string> extraFields)
{
    using namespace request_templates_detail;
    // Without "$skip" and "$top" the request covers the first 100 rows.
    const std::uint32_t skip = parameters.skip.value_or(0);
    const std::uint32_t top = parameters.top.value_or(100);

    std::string sortOrders;
    if (parameters.orderBy)
    {
        const bool ascend = !parameters.orderDirection || *parameters.orderDirection == "asc";
        // fmt writes a bool as true or false, which are the JSON literals too.
        sortOrders = fmt::format("\"sortOrders\": [{{ \"column\": \"{}\", \"ascend\": {} }}],",
                                 utils::jsonEscape(*parameters.orderBy), ascend);
    }

    std::vector<std::string> fields(defaultFields.begin(), defaultFields.end());
    std::string grouping;
    if (const auto groupField = parseGroupBy(parameters))
    {
        grouping = fmt::format("\"grouping\": {{ \"groupField\": \"{}\", \"groupValue\": \"\" }},",
                               utils::jsonEscape(*groupField));
        // The grouping field joins the defaults so that it is requested when there is no select,
        // and is recognised when a select names it. This must happen before buildRequiredFields
        // runs.
        fields.push_back(*groupField);
    }

    const std::string group = makeGroupMember(parameters);
    const std::string requiredFields = buildRequiredFields(parameters.select, fields, extraFields);

    std::string pageToken;
    if (parameters.pageToken)
        pageToken = fmt::format("\"pageToken\": \"{}\",", utils::jsonEscape(*parameters.pageToken));
    std::string pageSize;
    if (parameters.pageSize)
    {
        // pageSize is kept as text and goes into the JSON unquoted, so signs, spaces and letters
        // are refused.
        if (!isDigits(*parameters.pageSize))
            throw ApiError(400, api_message::IncorrectQueryType);
        pageSize = fmt::format("\"pageSize\": {},", *parameters.pageSize);
    }

    // Without a filter the tree is the empty object; the member must hold a value either way.
    const std::string_view tree =
        filterTree.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string_view("{}") : filterTree;
    // The placeholders are filled by position, so the arguments must keep the order of the members
    // in the template.
    return fmt::format("{{\n    \"forceRefresh\": true,\n    \"localFilters\": {{\n        \"filterTree\": {}\n    "
                       "}},\n    {}\n    \"requiredFields\":[\"{}\"],\n    {}\n    {}\n    \"strictGroup\": true,\n  "
                       "  {}\n    {}\n    \"skip\": {},\n    \"top\": {}\n}}",
                       tree, sortOrders, requiredFields, grouping, group, pageSize, pageToken, skip, top);
}

// Asks for one record through a filter on its id. The query's filter, order, paging and access
// group play no part; only its select is used.
std::string buildSingleObjectRequestJson(const QueryParameters& parameters, std::int32_t objectId,
                                         std::span<const std::string> defaultFields,
                                         std::span<const std::string> extraFields)
{
    const std::string requiredFields = buildRequiredFields(parameters.select, defaultFields, extraFields);
    // A select that names no known field leaves nothing to ask for.
    if (requiredFields.empty())
        return {};
    return fmt::format("{{\n    \"forceRefresh\": true,\n    \"groupId\": 1,\n    \"localFilters\": {{\n        "
                       "\"filterTree\": {{\n            \"id\": {{\n                \"EQ\": {}\n            }}\n    "
                       "    }}\n    }},\n    \"requiredFields\":[\"{}\"],\n    \"top\": 1\n    }}",
                       objectId, requiredFields);
}

std::string buildHashesRequestJson(const QueryParameters& parameters, const utils::JsonValuePtr& body,
                                   const std::set<std::int32_t>& targetGroupIds,
                                   const std::optional<std::array<std::uint8_t, 20>>& sha1,
                                   const std::optional<std::array<std::uint8_t, 32>>& sha256)
{
    using namespace request_templates_detail;
    std::optional<std::string> note;
    std::optional<bool> clean;
    if (body)
    {
        // The body is read before the template is chosen, so a note or clean of a wrong type
        // throws even for a request that would not use them.
        const auto& object = body->asObject();
        note = optionalStringMember(object, "note");
        clean = optionalBoolMember(object, "clean");
    }

    // A request needs a template number and at least one thing to act on: a hash or an object id.
    if (!parameters.requestTemplate || (!sha1 && !sha256 && !parameters.objectId))
        return {};

    if (*parameters.requestTemplate == 0)
    {
        if (!body)
            return {};
        bool resetTargets = false;
        // Read with asBool and not with the lenient helper used for "clean"; an absent member
        // counts as false.
        if (const auto member = body->asObject().find("resetTargets"))
            resetTargets = member->asBool();
        // The set makes the ids unique and ascending; the copy is needed because joinNumbers takes
        // a span, which requires contiguous storage.
        const std::vector<std::int32_t> targets(targetGroupIds.begin(), targetGroupIds.end());
        return fmt::format("{{\n        \"hashes\": [{}],\n        \"shouldClean\": {},\n        \"note\": \"{}\",\n  "
                           "      \"targets\": [{}],\n        \"resetTargets\": {}\n    }}",
                           hashesObject(sha1, sha256), clean.value_or(false), utils::jsonEscape(note.value_or("")),
                           joinNumbers(targets), resetTargets);
    }
    if (*parameters.requestTemplate == 1)
    {
        // The id stands unquoted: anything but a decimal number would change the JSON around it.
        if (!parameters.objectId || !isDecimalInteger(*parameters.objectId))
            return {};
        // The selection names the record by id alone; hashes, note and target groups are not part
        // of it.
        return fmt::format("{{\n    \"groupId\": 1,\n    \"localFilters\": {{\n        \"filterTree\": {{}}\n    "
                           "}},\n    \"selection\": [\n        {{\n            \"groupColumn\": \"\",\n            "
                           "\"groupValue\": \"\",\n            \"column\": \"id\",\n            \"uniqueIds\": [{}],\n "
                           "           \"selectAll\": false\n        }}\n    ]\n}}",
                           *parameters.objectId);
    }
    // Other template numbers give no request.
    return {};
}

std::string buildRuleRequestJson(std::int32_t ruleId, bool autoResolve, std::string_view name, std::string_view comment,
                                 std::string_view escapedAdvancedDefinition,
                                 std::span<const std::int32_t> ruleFamilyIds,
                                 std::span<const std::int32_t> targetGroupIds, bool enabled)
{
    using namespace request_templates_detail;
    // The definition arrives already escaped and is only checked. Escaping it again would double
    // its backslashes and turn a line break written as \n into a backslash and an n. The name and
    // comment arrive raw and are escaped below.
    if (!isJsonStringContent(escapedAdvancedDefinition))
        throw ApiError(400, api_message::IncorrectBodyParameter);
    return fmt::format("{{\n    \"id\": {},\n    \"autoResolve\": {},\n    \"definition\": {{\n        \"name\": "
                       "\"{}\",\n        \"comment\": \"{}\",\n        \"isAdvanced\": true,\n        "
                       "\"advancedDefinition\": \"{}\"\n    }},\n    \"ruleFamilyIds\": [{}],\n    \"targets\" : "
                       "[{}],\n    \"enabled\": {}\n}}",
                       ruleId, autoResolve, utils::jsonEscape(name), utils::jsonEscape(comment),
                       escapedAdvancedDefinition, joinNumbers(ruleFamilyIds), joinNumbers(targetGroupIds), enabled);
}

}  // namespace api_helper
