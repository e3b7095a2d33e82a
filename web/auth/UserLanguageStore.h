#pragma once

#include <cstdint>
#include <shared_mutex>
#include <unordered_map>

#include "common/utils/TypedUuid.h"

namespace web
{

// The language each user last logged in with, so that console replies render localized messages in
// it. Written by the login paths, read by every handler that renders a message; entries live until
// the server stops.
class UserLanguageStore
{
public:
    using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

    // The user's language index (0 EN_US .. 5 ZH_CN); the last login decides.
    void setLanguage(const UserUuid& user, std::int32_t language);
    // 0 (English) for a user who has not logged in since the server started.
    std::int32_t language(const UserUuid& user) const;

    // The index a login stores for the language its provider keeps for the user: the console has
    // translations for English, Japanese, Ukrainian and Chinese only, so anything else is English.
    static std::int32_t loginLanguage(std::int32_t providerLanguage) noexcept;

private:
    mutable std::shared_mutex m_lock;
    std::unordered_map<UserUuid, std::int32_t> m_languages;
};

}  // namespace web
