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
// Trusts a module file through the PKI library's file verification: a file that carries a signature of its own
// (a PE image, a compound file) is judged by it, and any other file, such as the framework's module files, through
// a signed catalog in its own folder ("*.cat", the build's being "<file>.cat") that lists its digest. The signer
// of the signature or the catalog must chain to one of the roots in the roots folder and be valid now, allowed to
// sign code (a certificate that names its usages names code signing) and neither revoked nor disallowed. The
// roots folder is read as a directory certificate store and the catalogs are looked up afresh for every check, so
// that a changed folder takes effect at once: its certificates (one a file) with their usage side files and
// revocation lists, and its "disallowed" folder. A missing or empty roots folder trusts nothing. Every refusal is
// logged with its reason.
class SignedModuleVerifier : public IModuleFileVerifier
{
public:
    static constexpr const char* kCatalogSuffix = ".cat";
    // Validity at the time stamp or now, revocation and disallowed lists, and catalogs for a file without a
    // signature of its own. Whatever a module asks for, these are the checks its files get.
    static constexpr std::uint32_t kVerifyFlags = 0x00B;

    // time is the "now" of the validity checks.
    SignedModuleVerifier(std::filesystem::path rootsFolder, IReporting& reporting, utils::ITimeSource& time);

    bool verifyFile(const std::filesystem::path& file, std::uint32_t flags) const override;
    // Bytes without a file have no folder, so no catalog: they are never trusted.
    bool verifyContent(const std::uint8_t* data, std::size_t size) const override;
    bool verifyOpenedFile(int descriptor, const std::filesystem::path& file) const override;

    const std::filesystem::path& rootsFolder() const noexcept { return m_rootsFolder; }

    // The catalog a build brings for its module file, beside it.
    static std::filesystem::path catalogOf(const std::filesystem::path& moduleFile);

private:
    // Empty when the file read through content is trusted, else why not; file is the path it was found by,
    // whose folder holds its catalogs.
    std::string refusal(const std::filesystem::path& content, const std::filesystem::path& file) const;

    std::filesystem::path m_rootsFolder;
    IReporting& m_reporting;
    utils::ITimeSource& m_time;
};

}  // namespace korvan_modules_framework
