#include "web/auth/IniAuthenticationProvider.h"

#include <stdexcept>

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>
#include <openssl/evp.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "web/auth/JwsSigning.h"

namespace web
{

struct IniAuthenticationProvider::NamePattern
{
    boost::regex pattern;
};

namespace ini_authentication_detail
{

constexpr const char* defaultUserNamePattern = R"([a-zA-Z.\- ]+ \(QOL\))";

// "first.at.second" stands for "first@second": INI keys cannot hold the at sign.
std::string userNameOfKey(const std::string& key)
{
    static const boost::regex atForm(R"(([\w._]+)\.at\.([\w._]+))");
    boost::smatch match;
    if (boost::regex_match(key, match, atForm))
        return match[1].str() + "@" + match[2].str();
    return key;
}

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
    using namespace ini_authentication_detail;
    const std::optional<std::string> patternText = configuration.findStringAtPath("Qol.UserNameRegex");
    try
    {
        m_userNamePattern = std::make_unique<NamePattern>(
            NamePattern{boost::regex(patternText ? *patternText : std::string(defaultUserNamePattern))});
    }
    catch (const std::exception& e)
    {
        m_reporting.debug("Unable to use {} configuration value. {}", "Qol.UserNameRegex", e.what());
        throw std::runtime_error("Unable to configure Qol.UserNameRegex");
    }
    for (const auto& [key, value] : configuration.getSectionEntries("MockUsers"))
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;)
        {
            const std::size_t comma = value.find(',', start);
            parts.push_back(boost::algorithm::trim_copy(value.substr(start, comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (parts.size() < 2)
            throw std::runtime_error("Invalid parameter in MockUsers section. Expected format: <user_name> = "
                                     "<password>, <uuid>, [admin|regular|read_only], [group]");
        const jwt::Token::UserUuid uuid(utils::parseUuid(parts[1]));
        User user{userNameOfKey(key), IniUserPassword(parts[0]), uuid, std::nullopt};
        if (user.password.plain())
            user.legacyTokenDigest = sha1(user.name + *user.password.plain());
        m_reporting.debug("[{}][{}]", user.name, utils::toUuidString(uuid));
        m_users.push_back(std::move(user));
    }
}

IniAuthenticationProvider::~IniAuthenticationProvider() = default;

const IniAuthenticationProvider::User* IniAuthenticationProvider::findByCredentials(
    const CredentialsLogin& credentials) const
{
    for (const User& user : m_users)
        if (user.name == credentials.username && user.password.matches(credentials.password))
            return &user;
    return nullptr;
}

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
