#include "web/auth/OneTimeTokens.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"

namespace web
{

namespace one_time_tokens_detail
{

std::string digestOf(std::string_view token)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace one_time_tokens_detail

OneTimeTokens::OneTimeTokens(utils::ITimeSource& time, utils::Ticks lifetime) : m_time(time), m_lifetime(lifetime) {}

void OneTimeTokens::dropExpired(utils::TimePoint now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it->second.expiresAt <= now ? m_entries.erase(it) : std::next(it);
}

std::string OneTimeTokens::issue(const UserUuid& user)
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("The secure random source failed");
    std::string token = utils::toHexString(bytes, sizeof bytes, true);
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_lock);
    if (m_entries.size() >= kMaxOutstanding)
        dropExpired(now);
    if (m_entries.size() >= kMaxOutstanding)
        throw std::runtime_error("Too many one-time tokens are outstanding");
    m_entries[one_time_tokens_detail::digestOf(token)] = Entry{user, now + m_lifetime};
    return token;
}

std::optional<OneTimeTokens::UserUuid> OneTimeTokens::redeem(std::string_view token)
{
    const std::string digest = one_time_tokens_detail::digestOf(token);
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_lock);
    auto found = m_entries.find(digest);
    if (found == m_entries.end())
        return std::nullopt;
    const Entry entry = found->second;
    m_entries.erase(found);
    if (entry.expiresAt <= now)
        return std::nullopt;
    return entry.user;
}

}  // namespace web
