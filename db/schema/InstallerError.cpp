/*
 * Builds the update's exceptions, giving the same id to the exception and to the message content
 * it carries.
 */
#include "db/schema/InstallerError.h"

#include "common/localization/LocalizedStringContent.h"

namespace dbc
{

// The base is initialised before the members, so render() runs before message is moved from;
// message must not be null.
InstallerError::InstallerError(std::int32_t messageId, std::shared_ptr<const utils::ILocalizedStringContent> message)
    : std::runtime_error(message->render()), m_messageId(messageId), m_message(std::move(message))
{
}

InstallerError InstallerError::fromText(const std::string& text)
{
    return InstallerError(298, std::make_shared<utils::LocalizedStringContent<std::string>>(298, text));
}

InstallerError InstallerError::groupsNotLoaded()
{
    return InstallerError(144, std::make_shared<utils::LocalizedStringContent<>>(144));
}

}  // namespace dbc
