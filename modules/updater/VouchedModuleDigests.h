#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{
// The digests of module files whose packages the update signer vouched for, in the manifest form the modules'
// digest check reads ("<64 hex digits>  <name>" a line), so that an updated build is trusted like a shipped one.
// The list lives in the updater's download folder, outside the modules folder that tidying empties of strangers.
class VouchedModuleDigests
{
public:
    explicit VouchedModuleDigests(std::filesystem::path manifest);

    // Adds the digest of content once; false when the list could not be written.
    bool add(std::string_view fileName, std::string_view content) const;

    const std::filesystem::path& manifest() const noexcept { return m_manifest; }

    // The list of a download folder.
    static std::filesystem::path manifestIn(const std::filesystem::path& downloadFolder);

private:
    std::filesystem::path m_manifest;
};

}  // namespace updater
