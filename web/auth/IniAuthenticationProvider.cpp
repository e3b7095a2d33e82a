/*
 * Signs in the users that forEachMockUser reads from the configuration and tells which of them
 * count as QOL users. The constructor fills m_users once, and the lookups hand out pointers into
 * that vector, so it must not change afterwards. checkCredentials takes either a name with a
 * password or a one-time token. Such a token comes from getSsoToken, which shares m_oneTimeTokens
 * with the redeeming side, so a token issued for a signed-in user leads back to the same uuid at
 * the next login.
 */
#include "web/auth/IniAuthenticationProvider.h"

#include <stdexcept>

#include <boost/regex.hpp>
#include <openssl/evp.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "web/auth/JwsSigning.h"
#include "web/auth/MockUsers.h"

namespace web
{

// Wraps the expression so that the header needs only a forward declaration and no Boost include.
struct IniAuthenticationProvider::NamePattern
{
    boost::regex pattern;
};

namespace ini_authentication_detail
{

// Letters, dots, hyphens and spaces, then a space and "(QOL)": "Test User (QOL)" fits, while
// "Test2 (QOL)" does not because of the digit.
constexpr const char* defaultUserNamePattern = R"([a-zA-Z.\- ]+ \(QOL\))";

std::array<unsigned char, 20> sha1(std::string_view text)
{
    std::array<unsigned char, 20> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
    return digest;
}

}  // namespace ini_authentication_detail

IniAuthenticationProvider::IniAuthenticationProvider(IReporting& reporting, TokenProvider& tokenProvider,
                                                     utils::ITimeSource& time,
                                                     const utils::ConfigurationManager& configuration)
    : ProprietaryAuthenticationProvider(reporting, tokenProvider, time, configuration),
      m_acceptLegacyDigest(configuration.getBoolAtPath("Server.AcceptLegacyOneTimeTokenDigest", false)),
      m_oneTimeTokens(time, configuration.getDurationAtPath("Server.OneTimeTokenLifetime",
                                                            utils::Ticks(60 * utils::kTicksPerSecond)))
{
    const std::optional<std::string> patternText = configuration.findStringAtPath("Qol.UserNameRegex");
    try
    {
        // boost::regex throws on a malformed expression. The catch logs the reason and turns it
        // into a std::runtime_error that names the setting, so construction fails instead of
        // running without a pattern.
        m_userNamePattern = std::make_unique<NamePattern>(NamePattern{
            boost::regex(patternText ? *patternText : std::string(ini_authentication_detail::defaultUserNamePattern))});
    }
    catch (const std::exception& e)
    {
        m_reporting.debug("Unable to use {} configuration value. {}", "Qol.UserNameRegex", e.what());
        throw std::runtime_error("Unable to configure Qol.UserNameRegex");
    }
    // The two unnamed arguments are the role and the group, which matter only for authorization.
    // An exception from the callback would leave the constructor, so no provider with a partial
    // user list comes into use.
    forEachMockUser(configuration, [this](std::string_view name, std::string_view password, const MockUserUuid& uuid,
                                          std::string_view, std::string_view) {
        User user{std::string(name), IniUserPassword(std::string(password)), uuid, std::nullopt};
        // The name is followed directly by the password, with no separator: "ann" with "pw" hashes
        // "annpw". A digest-form password cannot be turned back into text, so such a user gets no
        // legacy digest.
        if (user.password.plain())
            user.legacyTokenDigest = ini_authentication_detail::sha1(user.name + *user.password.plain());
        m_reporting.debug("[{}][{}]", user.name, utils::toUuidString(uuid));
        m_users.push_back(std::move(user));
    });
    for (const User& user : m_users)
        if (user.password.isDerived())
        {
            m_decoy = user.password;
            break;
        }
}

// Defaulted here and not in the header because unique_ptr needs the complete NamePattern to delete
// it.
IniAuthenticationProvider::~IniAuthenticationProvider() = default;

// Names need not be unique: after a wrong password the search goes on, so a later entry with the
// same name can still match. The result is null when no entry fits.
const IniAuthenticationProvider::User*
IniAuthenticationProvider::findByCredentials(const CredentialsLogin& credentials) const
{
    bool named = false;
    for (const User& user : m_users)
    {
        if (user.name != credentials.username)
            continue;
        named = true;
        if (user.password.matches(credentials.password))
            return &user;
    }
    if (!named && m_decoy)
        // The result does not count: only the time spent does.
        static_cast<void>(m_decoy->matches(credentials.password));
    return nullptr;
}

// Tries the issued tokens first, and the legacy digest only if redeem does not know the token. A
// redeemed token whose uuid has no entry ends in null and is not tried as a digest.
const IniAuthenticationProvider::User* IniAuthenticationProvider::findByOneTimeToken(const std::string& token)
{
    if (std::optional<jwt::Token::UserUuid> user = m_oneTimeTokens.redeem(token))
    {
        for (const User& entry : m_users)
            if (entry.uuid == *user)
                return &entry;
        return nullptr;
    }
    if (!m_acceptLegacyDigest)
        return nullptr;
    // A SHA-1 digest has 20 bytes, so a legacy token has 40 hex digits. Other sizes stop here,
    // before the search through the users.
    const std::string digest = utils::fromHexString(token);
    if (digest.size() != 20)
        return nullptr;
    for (const User& entry : m_users)
        if (entry.legacyTokenDigest &&
            jws::constantTimeEquals(
                digest, std::string_view(reinterpret_cast<const char*>(entry.legacyTokenDigest->data()), 20)))
            return &entry;
    return nullptr;
}

// Sets info.user only after a successful lookup; on failure the Error leaves it as it was. An
// unknown name and a wrong password give the same message, so the text does not tell them apart.
BasicUserInfo IniAuthenticationProvider::checkCredentials(AuthenticationInfo& info)
{
    const User* user = nullptr;
    if (const auto* credentials = std::get_if<CredentialsLogin>(&info.method))
    {
        user = findByCredentials(*credentials);
        if (!user)
            throw Error("Invalid username or password.");
    }
    else
    {
        user = findByOneTimeToken(std::get<TokenLogin>(info.method).token);
        if (!user)
            throw Error("Invalid user one time token");
    }
    info.user = user->uuid;
    return BasicUserInfo{user->name, user->uuid, m_tokenLifetime, std::nullopt};
}

// The first entry with the token's uuid decides, and an unknown uuid gives false. regex_match
// requires the pattern to cover the whole name, not just a part of it.
bool IniAuthenticationProvider::isQolUser(const jwt::Token& token)
{
    const jwt::Token::UserUuid& uuid = token.getUserUuid();
    for (const User& user : m_users)
        if (user.uuid == uuid)
            return boost::regex_match(user.name, m_userNamePattern->pattern);
    return false;
}

std::string IniAuthenticationProvider::getSsoToken(const jwt::Token& token)
{
    return m_oneTimeTokens.issue(token.getUserUuid());
}

}  // namespace web
