#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace updater
{
// Flags of a ComponentInfo.
namespace component_flag
{
constexpr std::uint32_t kHasBuild = 0x1;
// The section only names another version file ("ver"), kept in file.
constexpr std::uint32_t kReference = 0x2;
constexpr std::uint32_t kResolved = 0x4;
constexpr std::uint32_t kDownload = 0x100;
constexpr std::uint32_t kLocal = 0x200;
// Skipped by every search.
constexpr std::uint32_t kRemoved = 0x400;
constexpr std::uint32_t kInstall = 0x800;
constexpr std::uint32_t kDownloadSecond = 0x1000;
constexpr std::uint32_t kPreliminaryFolder = 0x2000;
constexpr std::uint32_t kFromHeader = 0x4000;
}  // namespace component_flag

namespace component_category
{
constexpr std::int32_t kNone = 0;
constexpr std::int32_t kComponent = 1;
constexpr std::int32_t kTesk = 2;
constexpr std::int32_t kEngine = 3;
constexpr std::int32_t kModule = 4;
constexpr std::int32_t kDylib = 5;
}  // namespace component_category

// The platform of this program, for components and for the other categories alike.
constexpr std::int32_t kThisPlatform = 1;

// One installable thing a version file section or a package header describes. Texts are cut to the capacities, in
// UTF-16 units, the record keeps them in.
struct ComponentInfo
{
    std::uint32_t flags = 0;
    std::string name;
    std::int32_t language = 0;
    std::int32_t platform = 0;
    std::string type;
    std::string version;
    std::string displayName;
    std::string setup;
    std::int32_t category = component_category::kNone;
    std::uint64_t build = 0;
    std::string group;
    // 0 a full package, 1 to 9 a difference package on top of the previous level; -1 unknown.
    std::int32_t level = -1;
    // The build a difference package applies to.
    std::int64_t base = -1;
    // The package's address, a reference's version file, or the path of a package found on disk.
    std::string file;
    std::string fileName;
    // The file a channel package applies to, and where the download put the package.
    std::string basePath;
    std::string localPath;
    std::int32_t size = -1;
    std::int32_t versionId = 0;
    std::int32_t agreed = 0;
    std::int32_t packageKind = 0;
    std::int32_t channel = 0;
    std::int32_t id = -1;
    std::int32_t interval = -1;

    bool removed() const noexcept { return (flags & component_flag::kRemoved) != 0; }
};

// Fills a record from a section of a version file read through the profile cache (under its lock, so that no other
// reader sees half a record); true when the record is usable: a reference entry, or a known category with a
// platform of its category. keepExisting fills in what a reference's own file says about a record already read.
bool readComponent(const std::filesystem::path& versionFile, std::string_view section, ComponentInfo& record,
                   bool keepExisting = false);

}  // namespace updater
