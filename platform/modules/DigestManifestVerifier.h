#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/modules/IModuleFileVerifier.h"

namespace korvan_modules_framework
{
using Sha256Digest = std::array<std::uint8_t, 32>;

// Trusts a module file when the SHA-256 digest of its content is listed in a manifest that the server trusts.
// The manifest has the form sha256sum writes: one "<64 hex digits>  <name>" line per file; the name is only a
// note for people, so a trusted file stays trusted when copied to another build folder. Blank lines and lines
// starting with "#" are skipped; any other line that is not of that form makes the whole manifest untrusted.
// The manifest is read for every check, so that an updated manifest takes effect at once; a manifest that is
// missing or unreadable trusts nothing.
class DigestManifestVerifier : public IModuleFileVerifier
{
public:
    explicit DigestManifestVerifier(std::filesystem::path manifest);

    bool verifyFile(const std::filesystem::path& file, std::uint32_t flags) const override;
    bool verifyContent(const std::uint8_t* data, std::size_t size) const override;
    bool verifyOpenedFile(int descriptor, const std::filesystem::path& file) const override;

    const std::filesystem::path& manifest() const noexcept { return m_manifest; }

    // The digests a manifest text lists, or none when one of its lines is malformed.
    static std::optional<std::set<Sha256Digest>> parseManifest(const std::string& text);

private:
    std::filesystem::path m_manifest;
};

Sha256Digest sha256Of(const std::uint8_t* data, std::size_t size);

// Reads a whole regular file, at most maxSize bytes; none when it cannot be read or is larger.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& file, std::uint64_t maxSize);

// The path that opens the same file as an open descriptor, whatever the file's own path names by then.
std::filesystem::path openedFilePath(int descriptor);

}  // namespace korvan_modules_framework
