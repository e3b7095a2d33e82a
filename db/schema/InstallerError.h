#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/localization/ILocalizedStringContent.h"

namespace dbc
{

// A failure of the database creation or update with its localised message; what() is the message in
// English.
class InstallerError : public std::runtime_error
{
public:
    std::int32_t messageId() const noexcept { return m_messageId; }
    const utils::ILocalizedStringContent& message() const noexcept { return *m_message; }

    // Message 298 ("{0}") carrying another failure's text.
    static InstallerError fromText(const std::string& text);
    // Message 144: the groups could not be loaded.
    static InstallerError groupsNotLoaded();

private:
    InstallerError(std::int32_t messageId, std::shared_ptr<const utils::ILocalizedStringContent> message);

    std::int32_t m_messageId;
    std::shared_ptr<const utils::ILocalizedStringContent> m_message;
};

}  // namespace dbc
