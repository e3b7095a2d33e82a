#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace updater
{
// The user ID the update signing key is certified under; keys certified under another one are refused even when a
// trusted root certified them.
inline constexpr std::string_view kUpdateSignerName = "Korvan Update Signing Authority";

// What a verified update file yields: the signed content, and the signing key's creation time (seconds since
// 1970), so that the caller can refuse signing keys older than the newest it has accepted.
struct VerifiedUpdateFile
{
    std::string content;
    std::int64_t signerSince = 0;
};

// Checks signed update files: OpenPGP messages that carry a key certificate of the signing key by one of the
// update roots, a one-pass signature, the content as literal data and the signing key's signature of it.
class UpdateFileVerifier
{
public:
    // roots: a file of OpenPGP public-key packets (other packets in it are passed over); an empty path trusts the
    // product's built-in root. A verifier whose roots cannot be read trusts nothing.
    explicit UpdateFileVerifier(const std::filesystem::path& roots = {},
                                std::string expectedSigner = std::string(kUpdateSignerName));
    ~UpdateFileVerifier();
    UpdateFileVerifier(const UpdateFileVerifier&) = delete;
    UpdateFileVerifier& operator=(const UpdateFileVerifier&) = delete;

    bool hasRoots() const noexcept;
    // The content, or none when the file is not such a message, does not verify, carries a key certified under
    // another user ID or one created before minimumSince. status, when given, receives the verifier's status
    // (0 verified).
    std::optional<VerifiedUpdateFile> verify(std::string_view data, std::int64_t minimumSince = 0,
                                             int* status = nullptr) const;

private:
    struct Roots;
    std::unique_ptr<Roots> m_roots;
    std::string m_expectedSigner;
};

}  // namespace updater
