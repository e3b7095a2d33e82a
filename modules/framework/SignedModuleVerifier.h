#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/modules/IModuleFileVerifier.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace korvan_modules_framework
{
// Trusts a module file when a detached PKCS #7 signature beside it ("<file>.p7s", DER, as
// `openssl cms -sign -binary -outform DER` writes it) signs exactly its content, and the signer's chain ends at
// one of the roots in the roots folder and is valid now, allowed to sign code (a certificate that names its
// usages names code signing) and neither revoked nor disallowed. The roots folder is read as a directory
// certificate store for every check, so that a changed folder takes effect at once: its certificates (one a
// file) with their usage side files and revocation lists, and its "disallowed" folder. A missing or empty folder
// trusts nothing. When
// alsoRequired is given, a file must pass that check as well. Every refusal is logged with its reason.
class SignedModuleVerifier : public IModuleFileVerifier
{
public:
    static constexpr const char* kSignatureSuffix = ".p7s";

    SignedModuleVerifier(std::filesystem::path rootsFolder, IReporting& reporting,
                         IModuleFileVerifierPtr alsoRequired = nullptr, utils::ITimeSource* timeSource = nullptr);

    bool verifyFile(const std::filesystem::path& file, std::uint32_t flags) const override;
    // Bytes without a file have no signature beside them, so they are never trusted.
    bool verifyContent(const std::uint8_t* data, std::size_t size) const override;
    bool verifyOpenedFile(int descriptor, const std::filesystem::path& file) const override;

    const std::filesystem::path& rootsFolder() const noexcept { return m_rootsFolder; }

private:
    // Empty when the content is trusted, else why not.
    std::string refusal(const std::uint8_t* data, std::size_t size, const std::filesystem::path& file) const;

    std::filesystem::path m_rootsFolder;
    IReporting& m_reporting;
    IModuleFileVerifierPtr m_alsoRequired;
    utils::ITimeSource& m_time;
};

}  // namespace korvan_modules_framework
