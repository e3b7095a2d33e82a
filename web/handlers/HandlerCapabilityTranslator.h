#pragma once

#include <cstdint>

#include "web/auth/Token.h"
#include "web/auth/UserLanguageStore.h"

namespace web
{

// The language part of a REST handler: which language a user's replies are rendered in.
class HandlerCapabilityTranslator
{
public:
    explicit HandlerCapabilityTranslator(const UserLanguageStore& languages) : m_languages(languages) {}

    // The language the user last logged in with; 0 (English) for a user the server has not seen.
    std::int32_t lookupUserValue(const jwt::Token::UserUuid& user) const { return m_languages.language(user); }
    std::int32_t lookupTokenUserValue(const jwt::Token& token) const { return lookupUserValue(token.getUserUuid()); }

private:
    const UserLanguageStore& m_languages;
};

}  // namespace web
