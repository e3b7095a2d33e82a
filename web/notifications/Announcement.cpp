/*
 * Reads an announcement from JSON, decides whether a given user and server should see it, and
 * writes it back as JSON with its links filled into the text. Parsing is strict, so a parsed
 * object has its required members, and the two later steps only read it. The instance list links
 * parsing to visibility: left empty, it hands the decision to the country and language codes.
 */
#include "web/notifications/Announcement.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/args.h>
#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/serialization/ISerializer.h"
#include "common/utils/UuidText.h"

namespace web
{

namespace
{

utils::JsonValuePtr requiredMember(const utils::JsonObject& object, const char* name)
{
    utils::JsonValuePtr value = object.find(name);
    if (!value)
        throw utils::JsonParserError(0, fmt::format("The requested field can not be found: {}", name));
    return value;
}

boost::uuids::uuid parsePublicUuid(const utils::JsonValuePtr& value)
{
    const std::optional<boost::uuids::uuid> parsed = utils::tryParseUuid(value->asString(), true);
    if (!parsed)
        throw std::runtime_error("An announcement's id is no UUID");
    return *parsed;
}

// Folds only the letters A to Z, whatever the process locale is: "en-US" equals "EN-us", while
// bytes outside that range must match exactly. The size check comes first because std::equal reads
// b for the whole length of a.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool containsIgnoringCase(const std::vector<std::string>& codes, std::string_view code)
{
    return std::any_of(codes.begin(), codes.end(), [code](const std::string& c) { return equalIgnoringCase(c, code); });
}

void writeTexts(utils::ISerializer& json, const char* name, const std::vector<std::string>& texts)
{
    json.writeName(name).beginArray();
    for (const std::string& text : texts)
    {
        json.nextElement();
        json.writeString(text);
    }
    json.endArray();
}

}  // namespace

Announcement Announcement::parse(const utils::JsonValuePtr& element)
{
    const utils::JsonObject& object = element->asObject();
    Announcement made;
    made.publicId = parsePublicUuid(requiredMember(object, "PublicId"));
    made.type = requiredMember(object, "Type")->asInt();
    made.title = requiredMember(object, "Title")->asString();
    made.body = requiredMember(object, "Body")->asString();
    made.countryCodes = requiredMember(object, "CountryCode")->asStringVector();
    made.languageCodes = requiredMember(object, "LanguageCode")->asStringVector();
    if (const utils::JsonValuePtr instances = object.find("InstanceIds"))
        for (const utils::JsonValuePtr& id : instances->asArray().elements())
            made.instanceIds.push_back(parsePublicUuid(id));
    made.urls = requiredMember(object, "Urls")->asStringVector();
    return made;
}

// The tests run in order of precedence. A closed announcement is hidden even if it names this
// instance, and a non-empty instance list decides alone, without a look at country or language.
// Otherwise both codes must match: for countries {"US"} and languages {"en-US"}, "us" with "EN-us"
// is shown, "US" with "en-GB" is hidden. An empty code list matches nothing and so hides the
// announcement.
bool Announcement::isHidden(const std::vector<boost::uuids::uuid>& closed, const boost::uuids::uuid& instance,
                            std::string_view country, std::string_view locale) const
{
    if (std::find(closed.begin(), closed.end(), publicId) != closed.end())
        return true;
    if (!instanceIds.empty())
        return std::find(instanceIds.begin(), instanceIds.end(), instance) == instanceIds.end();
    return !(containsIgnoringCase(countryCodes, country) && containsIgnoringCase(languageCodes, locale));
}

void Announcement::write(utils::ISerializer& json) const
{
    std::string shown = body;
    // Without urls the body is not run through the formatter, so braces in it, doubled ones
    // included, come out unchanged.
    if (!urls.empty())
    {
        fmt::dynamic_format_arg_store<fmt::format_context> arguments;
        for (const std::string& url : urls)
            arguments.push_back(url);
        try
        {
            // The body "See {}" with the url "a" becomes "See a", and surplus urls are ignored.
            // "{} or {}" with one url throws before the assignment, so shown still holds the body.
            shown = fmt::vformat(body, arguments);
        }
        catch (const fmt::format_error&)
        {
            // The service's text has places the urls do not fill: shown as it came.
        }
    }
    json.beginObject();
    json.writeName("PublicId").writeString(utils::toUuidString(publicId));
    json.writeName("Type").writeNumber(type);
    json.writeName("Title").writeString(title);
    json.writeName("Body").writeString(shown);
    writeTexts(json, "CountryCode", countryCodes);
    writeTexts(json, "LanguageCode", languageCodes);
    json.writeName("InstanceIds").beginArray();
    for (const boost::uuids::uuid& id : instanceIds)
    {
        json.nextElement();
        json.writeString(utils::toUuidString(id));
    }
    json.endArray();
    writeTexts(json, "Urls", urls);
    json.endObject();
}

}  // namespace web
