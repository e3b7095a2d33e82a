#pragma once

#include <stdexcept>
#include <utility>

#include "common/localization/LocalizedString.h"

namespace rules
{

// An exception whose message is meant for a user and is shown in the user's language.
class LocalizedException
{
public:
    virtual ~LocalizedException() = default;
    virtual const utils::LocalizedString& localizedMessage() const noexcept = 0;
};

// A localized exception over one of the standard exception classes; what() gives the message in
// English, for logs.
template <typename StandardBase>
class LocalizedExceptionBase : public StandardBase, public LocalizedException
{
public:
    explicit LocalizedExceptionBase(utils::LocalizedString message)
        : StandardBase(message.render()), m_message(std::move(message))
    {
    }

    const utils::LocalizedString& localizedMessage() const noexcept override { return m_message; }

private:
    utils::LocalizedString m_message;
};

}  // namespace rules
