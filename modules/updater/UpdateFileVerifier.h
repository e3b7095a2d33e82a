#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace updater
{
// The name the update signing certificate carries; signers under another name are refused even when a trusted
// root issued their certificate.
inline constexpr std::string_view kUpdateSignerName = "Korvan Update Signing Authority";

// What a verified update file yields: the signed content, and when the signing certificate became valid (seconds
// since 1970), so that the caller can refuse signing keys older than the newest it has accepted.
struct VerifiedUpdateFile
{
    std::string content;
    std::int64_t signerSince = 0;
};

// Checks signed update files (a DER signed-data message carrying its content) against the deployment's update
// roots: the signature must verify, the signer's chain must end at one of the roots and the signer must carry the
// expected name.
class UpdateFileVerifier
{
public:
    // roots: a PEM file of trusted certificates. A verifier whose roots cannot be read trusts nothing.
    explicit UpdateFileVerifier(const std::filesystem::path& roots,
                                std::string expectedSigner = std::string(kUpdateSignerName));
    ~UpdateFileVerifier();
    UpdateFileVerifier(const UpdateFileVerifier&) = delete;
    UpdateFileVerifier& operator=(const UpdateFileVerifier&) = delete;

    bool hasRoots() const noexcept;
    // The content, or none when the file is not a signed message, does not verify, names another signer or was
    // signed with a certificate valid only from before minimumSince.
    std::optional<VerifiedUpdateFile> verify(std::string_view data, std::int64_t minimumSince = 0) const;

private:
    struct Roots;
    std::unique_ptr<Roots> m_roots;
    std::string m_expectedSigner;
};

}  // namespace updater
