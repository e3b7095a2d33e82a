#pragma once

#include <optional>
#include <string>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "web/auth/Claims.h"

namespace jwt
{

// Fills the claims from a token's compact text: the payload segment between the first and the second
// '.'; a text without '.' has an empty payload. base64::decode_error when the segment is not base64url.
void decodeToken(Claims& claims, const std::string& text);

// An access token as the caller sent it. Construction checks neither signature nor expiry; that is the
// token provider's verification. The derived values are computed once per token object, without locks:
// one token is read by one thread, work handed to another thread takes a copy.
class Token
{
public:
    using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;
    using SessionUuid = utils::uuidtags::TypedUuid<utils::uuidtags::SessionTag>;

    Token() = default;
    // base64::decode_error when the payload segment is not base64url.
    explicit Token(std::string text);

    // The token of a request: a payload that cannot be decoded gives a token without claims, which
    // every check refuses, instead of an error.
    static Token fromRequestText(std::string text);

    const std::string& text() const noexcept { return m_text; }
    const Claims& claims() const noexcept { return m_claims; }
    bool hasClaims() const noexcept { return !m_claims.empty(); }

    // The "client_id" claim's name-based UUID for tokens of API scope, else the "sub" claim.
    const UserUuid& getUserUuid() const;
    // "sid" when present, else "jti".
    const SessionUuid& getSessionUuid() const;
    const utils::TimePoint& getExpTime() const;
    const bool& isApiScope() const;
    // The header's "kid".
    std::string getKeyId() const;

private:
    std::string m_text;
    Claims m_claims;
    mutable std::optional<UserUuid> m_user;
    mutable std::optional<SessionUuid> m_session;
    mutable std::optional<utils::TimePoint> m_expiry;
    mutable std::optional<bool> m_apiScope;
};

}  // namespace jwt
