#pragma once

#include <cstddef>
#include <filesystem>

#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/updater/ComponentList.h"

namespace updater
{
struct UpdaterEngineOptions;

// The folder of updfiles that keeps module files (not packages) as bases for difference packages.
inline constexpr std::string_view kBaseNonNupsFolder = "base_nonnups";

// Reads a module file's header through the framework core: opened by its path for the header alone (0x900), its
// package kind and platform (3029), then its type name, version text and build (3022), and closed again (3020).
// On success appends a record read from a header (0x4000) of category 4, level 0 and channel 0 whose file is the
// path, or the path with ".raw" appended when that file is beside it. False, with nothing appended, when the core
// cannot open the file or tells nothing of it.
bool readPackageHeader(ComponentList& list, const korvan_modules_framework::CoreAccess& core,
                       const std::filesystem::path& file);

// The framework core lent by the host (message 28) for as long as this lives, given back (29) at its end; empty
// when the host lends none.
class HostCore
{
public:
    explicit HostCore(const UpdaterEngineOptions& options);
    ~HostCore();
    HostCore(const HostCore&) = delete;
    HostCore& operator=(const HostCore&) = delete;

    const korvan_modules_framework::CoreAccess& core() const noexcept { return m_core; }
    explicit operator bool() const noexcept { return static_cast<bool>(m_core); }

private:
    const UpdaterEngineOptions& m_options;
    korvan_modules_framework::CoreAccess m_core;
};

// Appends a record for every module file "*.dll.nup" of updfiles/base_nonnups whose header the core reads (folders,
// links and ".raw" companions skipped); one whose header cannot be read is deleted with its ".raw" companion. The
// list's size afterwards; without a core nothing is read or deleted.
std::size_t scanBaseNonNups(ComponentList& list, const korvan_modules_framework::CoreAccess& core,
                            const std::filesystem::path& updfiles);

}  // namespace updater
