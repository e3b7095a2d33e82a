/*
 * Renders two localized messages into the JSON body that an HttpErrorLocalized carries to the
 * client.
 */
#include "web/http/HttpErrorLocalized.h"

#include "common/localization/LocalizedString.h"
#include "common/serialization/JsonSerializer.h"

namespace web
{

std::string localizedErrorBody(Localization::Language language, std::int32_t messageId, std::int32_t descriptionId)
{
    utils::LocalizedString message;
    utils::addLocalizedMessage(message, messageId);
    utils::LocalizedString description;
    utils::addLocalizedMessage(description, descriptionId);
    // The language is given here and not to the messages, so both are rendered in the same one.
    utils::JsonSerializer json(language, std::string());
    json.beginObject();
    json.writeName("message");
    json.writeLocalizedString(message);
    json.writeName("description");
    json.writeLocalizedString(description);
    json.endObject();
    return json.takeText();
}

// The body is rendered on construction, so the thrown object holds finished text and whoever
// catches it needs no language.
HttpErrorLocalized::HttpErrorLocalized(int status, Localization::Language language, std::int32_t messageId,
                                       std::int32_t descriptionId)
    : HttpError(status), m_body(localizedErrorBody(language, messageId, descriptionId))
{
}

}  // namespace web
