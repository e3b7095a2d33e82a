#include "web/auth/Token.h"

#include <algorithm>
#include <limits>

#include <boost/uuid/name_generator_sha1.hpp>

#include "common/utils/Base64Url.h"

namespace jwt
{
namespace
{

constexpr const char* apiScopeName = "vqc_api";

// RFC 4122 appendix C: the name space of ISO OIDs.
const boost::uuids::uuid oidNamespace = {
    {0x6b, 0xa7, 0xb8, 0x12, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8}};

std::string_view payloadSegment(std::string_view text)
{
    std::size_t first = text.find('.');
    if (first == std::string_view::npos)
        return {};
    std::size_t second = text.find('.', first + 1);
    return text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
}

}  // namespace

void decodeToken(Claims& claims, const std::string& text)
{
    claims = Claims::fromJson(base64::decodeUrl(payloadSegment(text)));
}

Token::Token(std::string text) : m_text(std::move(text))
{
    decodeToken(m_claims, m_text);
}

Token Token::fromRequestText(std::string text)
{
    try
    {
        return Token(text);
    }
    catch (const base64::decode_error&)
    {
        Token token;
        token.m_text = std::move(text);
        return token;
    }
}

const bool& Token::isApiScope() const
{
    if (!m_apiScope)
    {
        bool api = false;
        if (!m_claims.contains("sub"))
        {
            auto scopes = m_claims.getOptional<std::vector<std::string>>("scope");
            api = scopes && std::find(scopes->begin(), scopes->end(), apiScopeName) != scopes->end();
        }
        m_apiScope = api;
    }
    return *m_apiScope;
}

const Token::UserUuid& Token::getUserUuid() const
{
    if (!m_user)
    {
        if (isApiScope())
        {
            boost::uuids::name_generator_sha1 generator(oidNamespace);
            m_user = UserUuid(generator(m_claims.get<std::string>("client_id")));
        }
        else
        {
            m_user = m_claims.get<UserUuid>("sub");
        }
    }
    return *m_user;
}

const Token::SessionUuid& Token::getSessionUuid() const
{
    if (!m_session)
        m_session = m_claims.get<SessionUuid>(m_claims.contains("sid") ? "sid" : "jti");
    return *m_session;
}

const utils::TimePoint& Token::getExpTime() const
{
    if (!m_expiry)
    {
        std::int64_t seconds = m_claims.get<std::int64_t>("exp");
        // Far beyond any real expiry, and the tick count would overflow: clamp.
        constexpr std::int64_t maxSeconds = std::numeric_limits<std::int64_t>::max() / utils::kTicksPerSecond;
        seconds = std::clamp(seconds, -maxSeconds, maxSeconds);
        m_expiry = utils::TimePoint(utils::Ticks(seconds * utils::kTicksPerSecond));
    }
    return *m_expiry;
}

std::string Token::getKeyId() const
{
    std::string_view header = m_text;
    header = header.substr(0, header.find('.'));
    return Claims::fromJson(base64::decodeUrl(header)).get<std::string>("kid");
}

}  // namespace jwt
