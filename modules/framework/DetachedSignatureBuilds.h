#pragma once

#include <filesystem>
#include <string>
#include <vector>

class IReporting;

namespace korvan_modules_framework
{
// Builds that an earlier server's updater installed carry a detached signature ("<file>.p7s") and no catalog. This
// server trusts module files through catalogs only, so such a build, while it stays a module's newest, would keep
// the module from loading at all. Each one is renamed out of the build lookup ("<build>.detached-signature"), so
// that the newest build with a catalog loads and the updater installs the newer build again, catalog and all.
// Returns the folders set aside; every one is logged.
std::vector<std::filesystem::path> setAsideDetachedSignatureBuilds(const std::filesystem::path& modulesDirectory,
                                                                   IReporting& reporting);

}  // namespace korvan_modules_framework
