#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/utils/Ticks.h"
#include "web/auth/Token.h"

namespace utils
{
class ITimeSource;
}

namespace web
{

// Random one-time sign-on tokens: each names a user, is good for one login and only for a short
// while. Only a digest of each token is kept, so that neither the table nor the time a lookup takes
// gives a token away.
class OneTimeTokens
{
public:
    using UserUuid = jwt::Token::UserUuid;

    static constexpr std::size_t kMaxOutstanding = 10'000;

    OneTimeTokens(utils::ITimeSource& time, utils::Ticks lifetime);

    // 64 hexadecimal digits of 32 random bytes.
    std::string issue(const UserUuid& user);
    // The user of a token issued and not yet used or expired; the token is used up either way.
    std::optional<UserUuid> redeem(std::string_view token);

private:
    struct Entry
    {
        UserUuid user;
        utils::TimePoint expiresAt;
    };
    void dropExpired(utils::TimePoint now);

    utils::ITimeSource& m_time;
    const utils::Ticks m_lifetime;
    std::mutex m_lock;
    std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace web
