/*
 * Reads a configured password and checks login attempts against it. The constructor settles which
 * of three states the object is in: m_plain set, m_digest set, or neither, which matches nothing.
 * matches then picks its comparison by these fields, and derive writes the text that the
 * constructor can read back.
 */
#include "web/auth/IniUserPassword.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/utils/Base64.h"
#include "web/auth/JwsSigning.h"

namespace web
{

namespace ini_user_password_detail
{

// The output size of SHA-256; the constructor refuses a stored digest of another size.
constexpr std::size_t kDigestBytes = 32;
constexpr std::size_t kSaltBytes = 16;
// Enough to make a guess cost something, bounded so that a hostile INI cannot stall every login.
constexpr std::uint32_t kMaxIterations = 10'000'000;

std::optional<std::string> pbkdf2(std::string_view password, std::string_view salt, std::uint32_t iterations)
{
    std::string digest(kDigestBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          static_cast<int>(iterations), EVP_sha256(), static_cast<int>(digest.size()),
                          reinterpret_cast<unsigned char*>(digest.data())) != 1)
        return std::nullopt;
    return digest;
}

// Standard base64 with or without its '=' padding: the environment's section entries cannot hold '='.
std::optional<std::string> decodeBase64Unpadded(std::string_view text)
{
    // Base64 text comes in groups of four: a 16-byte salt written as 22 characters gets "==" back,
    // and a 32-byte digest written as 43 characters gets one '='.
    std::string padded(text);
    while (padded.size() % 4 != 0)
        padded += '=';
    return utils::decodeBase64(padded);
}

std::string encodeBase64Unpadded(std::string_view bytes)
{
    std::string text = utils::encodeBase64(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// Gives 32 bytes for any input, which lets matches compare passwords of different lengths.
std::string sha256(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace ini_user_password_detail

// The fields of the digest form are assigned only after every check has passed. An early return
// after the prefix test therefore leaves both m_plain and m_digest unset.
IniUserPassword::IniUserPassword(std::string configured)
{
    using namespace ini_user_password_detail;
    // Searching backwards from position 0 can only find the prefix at the very start, so this is a
    // starts-with test.
    if (configured.rfind(kPbkdf2Prefix, 0) != 0)
    {
        m_plain = std::move(configured);
        return;
    }
    std::vector<std::string_view> parts;
    std::string_view rest = std::string_view(configured).substr(kPbkdf2Prefix.size());
    // Splits at each '$' and keeps empty parts: "210000$salt$digest" gives three. The parts are
    // views into configured, which must stay unchanged until they are decoded.
    for (std::size_t dollar; (dollar = rest.find('$')) != std::string_view::npos; rest.remove_prefix(dollar + 1))
        parts.push_back(rest.substr(0, dollar));
    parts.push_back(rest);
    std::uint32_t iterations = 0;
    // The count is tested first, since the parts are indexed afterwards. The number must lie in 1
    // to 10,000,000; 5000000000 does not fit 32 bits and is refused by from_chars itself.
    if (parts.size() != 3 ||
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), iterations).ec != std::errc() ||
        iterations == 0 || iterations > kMaxIterations)
        return;
    std::optional<std::string> salt = decodeBase64Unpadded(parts[1]);
    std::optional<std::string> digest = decodeBase64Unpadded(parts[2]);
    if (!salt || !digest || salt->empty() || digest->size() != kDigestBytes)
        return;
    m_iterations = iterations;
    m_salt = std::move(*salt);
    m_digest = std::move(*digest);
}

bool IniUserPassword::matches(std::string_view password) const
{
    using namespace ini_user_password_detail;
    if (m_plain)
        // Digests of both sides: equal lengths, so neither the content nor the length of the
        // configured password shows in the time taken.
        return jws::constantTimeEquals(sha256(*m_plain), sha256(password));
    // An unusable entry is refused here, before PBKDF2 would run with an iteration count of 0.
    if (m_digest.empty())
        return false;
    std::optional<std::string> derived = pbkdf2(password, m_salt, m_iterations);
    return derived && jws::constantTimeEquals(*derived, m_digest);
}

// With the default count the result reads "pbkdf2-sha256$210000$", 22 characters of salt, "$" and
// 43 characters of digest. Base64 has no '$', so the constructor's split finds exactly three
// parts. The salt is random, so the same password gives a different text each time.
std::string IniUserPassword::derive(std::string_view password, std::uint32_t iterations)
{
    using namespace ini_user_password_detail;
    std::string salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
        throw std::runtime_error("The secure random source failed");
    std::optional<std::string> digest = pbkdf2(password, salt, iterations);
    if (!digest)
        throw std::runtime_error("PBKDF2 failed");
    return std::string(kPbkdf2Prefix) + std::to_string(iterations) + "$" + encodeBase64Unpadded(salt) + "$" +
           encodeBase64Unpadded(*digest);
}

}  // namespace web
