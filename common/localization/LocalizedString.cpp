/*
 * Joins the rendered parts of a message into one string, and wraps the addLocalizedMessageWith
 * template in plain functions, so callers that pass no argument or one text need only
 * LocalizedString.h. Each part looks up and formats its own text; a nested LocalizedString
 * argument comes back through these same render methods in the outer message's language.
 */
#include "common/localization/LocalizedString.h"

#include "common/localization/LocalizedStringContent.h"

namespace utils
{

std::string LocalizedString::renderIn(std::int32_t language) const
{
    std::string text;
    // Parts are joined in order with no separator, so spacing and line breaks must come from the
    // texts themselves. An empty list gives an empty string.
    for (const auto& part : m_parts)
        text += part->renderIn(language);
    return text;
}

std::string LocalizedString::render(const Localization::Language* language) const
{
    std::string text;
    // A null language selects the overload without a language, which LocalizedStringContent
    // renders in English.
    for (const auto& part : m_parts)
        text += language != nullptr ? part->render(language) : part->render();
    return text;
}

LocalizedString makeLocalizedMessageList(std::int32_t messageId, std::string argument)
{
    LocalizedString message;
    addLocalizedMessageWith(message, messageId, std::move(argument));
    return message;
}

LocalizedString makeLocalizedMessageListFromText(std::int32_t messageId, const char* argument)
{
    // Building a std::string from a null pointer is undefined, so null becomes an empty argument.
    // The part still holds one argument, so {0} is replaced by nothing instead of failing to
    // format.
    return makeLocalizedMessageList(messageId, argument != nullptr ? std::string(argument) : std::string());
}

void addLocalizedMessage(LocalizedString& message, std::int32_t messageId)
{
    // With no arguments, a text that contains {0} can't be formatted and is shown with the
    // placeholder in it.
    addLocalizedMessageWith(message, messageId);
}

void addLocalizedMessageWithArgument(LocalizedString& message, std::int32_t messageId, std::string argument)
{
    addLocalizedMessageWith(message, messageId, std::move(argument));
}

}  // namespace utils
