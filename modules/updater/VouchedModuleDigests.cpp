#include "modules/updater/VouchedModuleDigests.h"

#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "platform/modules/DigestManifestVerifier.h"

namespace updater
{
namespace
{
// A name is a note for people only; it must not break the line it sits on.
std::string noteOf(std::string_view fileName)
{
    std::string note;
    for (char c : fileName)
        note += (c == '\n' || c == '\r') ? '_' : c;
    return note;
}
}  // namespace

VouchedModuleDigests::VouchedModuleDigests(std::filesystem::path manifest) : m_manifest(std::move(manifest)) {}

std::filesystem::path VouchedModuleDigests::manifestIn(const std::filesystem::path& downloadFolder)
{
    return downloadFolder / "modules.sha256";
}

bool VouchedModuleDigests::add(std::string_view fileName, std::string_view content) const
{
    const korvan_modules_framework::Sha256Digest digest =
        korvan_modules_framework::sha256Of(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    std::string hex;
    for (std::uint8_t byte : digest)
        hex += fmt::format("{:02x}", byte);
    std::string existing;
    {
        std::ifstream in(m_manifest, std::ios::binary);
        existing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (existing.find(hex) != std::string::npos)
        return true;
    // A damaged list would be refused whole: it is written anew, with what it held when that still parses.
    if (!korvan_modules_framework::DigestManifestVerifier::parseManifest(existing))
        existing.clear();
    if (!existing.empty() && existing.back() != '\n')
        existing += '\n';
    existing += hex + "  " + noteOf(fileName) + "\n";
    std::error_code error;
    std::filesystem::create_directories(m_manifest.parent_path(), error);
    const std::filesystem::path temporary = m_manifest.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(existing.data(), static_cast<std::streamsize>(existing.size())) || !out.flush())
            return false;
    }
    std::filesystem::rename(temporary, m_manifest, error);
    return !error;
}

}  // namespace updater
