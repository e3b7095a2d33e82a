/*
 * Builds the exceptions that report an unreadable rule or exclusion document, so that the text to
 * show and the position travel together. The constructors that take a message id make the message
 * first and pass it on with offset 0.
 */
#include "rules/definitions/ParsingError.h"

#include <utility>

#include "common/localization/LocalizedStringContent.h"
#include "rules/definitions/RuleMessages.h"

namespace utils::xml
{

ParsingError::ParsingError(LocalizedString message, std::int64_t offset)
    : rules::LocalizedExceptionBase<std::logic_error>(std::move(message)), offset(offset)
{
}

ParsingError::ParsingError(std::int32_t messageId)
    : ParsingError([messageId] {
          LocalizedString message;
          addLocalizedMessage(message, messageId);
          return message;
      }())
{
}

ParsingError::ParsingError(std::int32_t messageId, std::string argument)
    : ParsingError(makeLocalizedMessageList(messageId, std::move(argument)))
{
}

ParsingError ParsingError::unknownTag(std::string container, std::string first, std::string second)
{
    LocalizedString message;
    utils::addLocalizedMessageWith(message, rulez::msg::unknownTagInside, std::move(container), std::move(first),
                                   std::move(second));
    return ParsingError(std::move(message));
}

// Carries no text, and since it derives from ParsingError, a handler for it must stand before one
// for the base class.
NotForThisStructError::NotForThisStructError() : ParsingError(LocalizedString{}) {}

}  // namespace utils::xml
