#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/updater/ComponentInfo.h"
#include "modules/updater/PackageApplication.h"

namespace updater
{
// Why a build folder was set aside.
namespace quarantine
{
inline constexpr std::string_view kEmpty = "empty";
inline constexpr std::string_view kCorrupted = "corrupted";
inline constexpr std::string_view kMismatch = "mismatch";
inline constexpr std::string_view kObsolete = "obsolete";
inline constexpr std::string_view kRaw = "raw";
// A newer build than the one a fresh install brought.
inline constexpr std::string_view kSwitch = "switch";
}  // namespace quarantine

// Moves every entry of a build folder into a new sub-folder named after the reason and "_%08X", so that the
// folder keeps its place but no longer holds a module file. The new folder, or empty when that failed.
std::filesystem::path quarantineBuild(const std::filesystem::path& buildFolder, std::string_view reason);

// A build folder a scan quarantined, and why.
struct SetAsideBuild
{
    std::string module;
    std::uint64_t build = 0;
    std::string_view reason;
};

struct InstalledBuild
{
    std::string module;
    std::uint64_t build = 0;
    std::filesystem::path file;
    // From the module file's header: what kind of module it is and its platform.
    std::int32_t packageKind = 0;
    std::int32_t platform = 0;
};

// The build a module file records; none when its header cannot be read.
using ModuleBuildReader = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// What a module file's header says of it (type, version, build, kind and platform); none when it cannot be read.
using ModuleHeaderReader = std::function<std::optional<ComponentInfo>(const std::filesystem::path&)>;

// Reads headers through the framework core, which stays lent while the reader is used.
ModuleHeaderReader coreHeaderReader(const korvan_modules_framework::CoreAccess& core);
// Reads the build alone; the module is of this program's platform and of no known kind.
ModuleHeaderReader buildOnlyHeaderReader(ModuleBuildReader readBuild);

// Whether a build folder holds nothing but quarantine folders, so that a later scan leaves it as it is.
bool isQuarantined(const std::filesystem::path& buildFolder);

// What tells whether a module is still meant for this host: the module sections of a verified version file and
// whether the host is in an offer's update groups (an offer without groups is for every host).
struct GroupCheck
{
    std::vector<ModuleOffer> offers;
    std::function<bool(const std::string& groups)> inGroups;
};

// The installed build of every module folder: the highest numeric build folder whose module file is there, not
// empty, has a header readHeader reads and records that build. Builds passed over on the way are quarantined as "empty", "corrupted"
// or "mismatch". With a group check, the builds of a module that the version file offers, but only to update
// groups this host is not in, are quarantined as "obsolete"; a module the file does not offer is kept. Symbolic
// links are neither followed nor touched. setAside, when given, receives every build quarantined.
std::vector<InstalledBuild> scanInstalledModules(const std::filesystem::path& modulesFolder,
                                                 const ModuleHeaderReader& readHeader,
                                                 const GroupCheck* groupCheck = nullptr,
                                                 std::vector<SetAsideBuild>* setAside = nullptr);

}  // namespace updater
