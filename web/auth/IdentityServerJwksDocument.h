#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "web/auth/IdentityServerDocument.h"

namespace web
{

// One signing key of the identity server as the key set publishes it (base64url "n" and "e", the first
// certificate of "x5c").
struct IdentityServerJwksKey
{
    std::optional<std::string> certificate;
    std::optional<std::string> n;
    std::optional<std::string> e;
};

// The identity server's JSON Web Key Set: its RS256 keys by key id.
class IdentityServerJwksDocument : public IdentityServerDocument
{
public:
    using IdentityServerDocument::IdentityServerDocument;

    std::optional<IdentityServerJwksKey> findKey(const std::string& keyId) const;

protected:
    bool update(const std::shared_ptr<utils::JsonValue>& value) override;
    bool isValid() const override;

private:
    std::unordered_map<std::string, IdentityServerJwksKey> m_keys;
};

}  // namespace web
