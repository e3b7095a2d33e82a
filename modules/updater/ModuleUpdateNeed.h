#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "modules/updater/ComponentList.h"

namespace ini
{
class IniFile;
}

namespace updater
{
// Gives a cached section without a category (nor a reference) the category and platform of a module package for
// this platform, which is what version files have always meant by it. The cached copy only: nothing is written.
void assumeModulePackage(const ini::IniFile& file, std::size_t index);

// The package kind of the module packages this check follows.
constexpr std::int32_t kFollowedPackageKind = 3;

// The records of a version file's sections outside the channels, read under the profile cache's lock. A section
// without a category (nor a reference) is a module package for this platform, as version files have always
// offered them.
std::vector<ComponentInfo> readRegularRecords(const std::filesystem::path& versionFile);

// Whether the version file offers no build, or an older one, for the newest base package of kind 3 of this
// platform (its type), counting difference chains. False when no base package is of that kind: there is then
// nothing the version file could be behind on.
bool needsModuleUpdate(const std::filesystem::path& versionFile, const ComponentList& basePackages);

}  // namespace updater
