#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web
{

// A MockUsers password as configured: either the password itself (the old form), or a salted
// PBKDF2-HMAC-SHA-256 digest written "pbkdf2-sha256$<iterations>$<salt>$<digest>" with salt and digest
// in standard base64, the '=' padding optional (derive writes none, so that the text also fits the
// environment's configuration entries). Both forms are checked in time that does not depend on the password's content.
class IniUserPassword
{
public:
    static constexpr std::string_view kPbkdf2Prefix = "pbkdf2-sha256$";
    static constexpr std::uint32_t kDefaultIterations = 210'000;

    // A configured text in the digest form that does not parse is kept as an unusable entry (nothing
    // matches it) rather than taken for a plain password.
    explicit IniUserPassword(std::string configured);

    bool matches(std::string_view password) const;
    // The old form keeps the password readable; the one-time token digest needs it.
    const std::optional<std::string>& plain() const noexcept { return m_plain; }
    bool isDerived() const noexcept { return !m_plain.has_value(); }

    // The digest form of a password under a fresh random salt, as an administrator writes it.
    static std::string derive(std::string_view password, std::uint32_t iterations = kDefaultIterations);

private:
    std::optional<std::string> m_plain;
    std::uint32_t m_iterations = 0;
    std::string m_salt;
    std::string m_digest;
};

}  // namespace web
