#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "modules/updater/ComponentList.h"

namespace updater
{
// One package of a module's way to its newest build: a full package (level 0) or a difference package that applies
// to the build before it.
struct PackageStep
{
    std::string section;
    // As the version file gives it; resolved by the caller.
    std::string address;
    std::uint64_t build = 0;
    std::int64_t base = -1;
    std::int32_t level = 0;
    // The module file's detached signature for this build, as the section gives it; empty: none.
    std::string signature;
};

struct ModuleChain
{
    // The build the packages lead to; 0 when the version file offers nothing for the module.
    std::uint64_t target = 0;
    // The build fromInstalled starts from: the installed one, or a kept base of an older build.
    std::uint64_t fromBuild = 0;
    // Difference packages that start from the installed build: a continuous-channel package straight to the
    // target, else the rest of the regular chain after the installed build. Empty when neither applies.
    std::vector<PackageStep> fromInstalled;
    // The full package and the difference packages after it.
    std::vector<PackageStep> full;
};

// The package records of a version file, read through the profile cache from a copy of its text, and the chains of
// every module they offer. Module sections name their module by its file ("filename"); records without a level
// are full packages.
class PackageChains
{
public:
    // workFolder receives the copy, which goes with the object.
    PackageChains(std::string_view versionFile, const std::filesystem::path& workFolder);
    ~PackageChains();
    PackageChains(const PackageChains&) = delete;
    PackageChains& operator=(const PackageChains&) = delete;

    // The way from the installed build (0: none) to the newest build of the module whose full package the section
    // offers; a continuous package may also start from one of the kept bases' builds.
    ModuleChain chainFor(std::string_view fullSection, std::uint64_t installed,
                         const std::vector<std::uint64_t>& keptBases = {}) const;

    // The packages of the preliminary channel, for fetching ahead.
    const ComponentList& preliminary() const noexcept { return m_preliminary; }
    const ComponentList& reverse() const noexcept { return m_reverse; }

private:
    PackageStep stepOf(const ComponentInfo& record) const;

    std::filesystem::path m_copy;
    ComponentList m_regular;
    ComponentList m_continuous;
    ComponentList m_preliminary;
    ComponentList m_reverse;
    std::vector<std::string> m_sections;
    std::vector<std::string> m_signatures;
};

// Where a module file of an older build, rebuilt from the installed one by a reverse-channel package, is kept as a
// base for continuous packages: updfiles/base_nonnups/<name>_<build>.dll.raw.
std::filesystem::path keptBaseFile(const std::filesystem::path& updfiles, const std::string& fileName,
                                   std::uint64_t build);
// The builds of the module kept there.
std::vector<std::uint64_t> keptBaseBuilds(const std::filesystem::path& updfiles, const std::string& fileName);

// The newest build of the module file installed in the modules folder (modules/<name>/<build>/<file>, not empty);
// 0 when there is none. Links are not followed.
std::uint64_t newestInstalledBuild(const std::filesystem::path& modulesFolder, const std::string& fileName);

}  // namespace updater
