/*
 * Guards a map from user to language index with a shared mutex, so that lookups run side by side
 * and only a write excludes them.
 */
#include "web/auth/UserLanguageStore.h"

#include <mutex>

namespace web
{

void UserLanguageStore::setLanguage(const UserUuid& user, std::int32_t language)
{
    std::unique_lock lock(m_lock);
    m_languages[user] = language;
}

std::int32_t UserLanguageStore::language(const UserUuid& user) const
{
    std::shared_lock lock(m_lock);
    const auto found = m_languages.find(user);
    return found == m_languages.end() ? 0 : found->second;
}

std::int32_t UserLanguageStore::loginLanguage(std::int32_t providerLanguage) noexcept
{
    // Indexes 1 and 2 take the default too.
    switch (providerLanguage)
    {
    case 3:  // JA_JP
    case 4:  // UK_UA
    case 5:  // ZH_CN
        return providerLanguage;
    default:
        return 0;
    }
}

}  // namespace web
