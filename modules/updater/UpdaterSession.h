#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "modules/updater/UpdaterEngineOptions.h"

namespace updater
{
// One updater session: its folders, its state and the lock every operation holds.
struct UpdaterSession
{
    std::recursive_mutex lock;
    std::uint32_t state = state::kReady;
    std::uint32_t lastError = 0;
    std::uint32_t resultFlags = 0;
    const UpdaterEngineOptions* options = nullptr;
    std::filesystem::path downloadFolder;
    std::filesystem::path updfilesFolder;
    std::filesystem::path backupFolder;
    std::filesystem::path cacheFolder;
    std::filesystem::path modulesFolder;
    std::int64_t lastUpdateAttempt = 0;
    std::int64_t lastUpdate = 0;
    std::string productVersion;
    std::string productCode;
};

// A session over the download folder and the framework's modules folder; none without a modules folder.
std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                              const std::filesystem::path& modulesFolder,
                                              const std::string& productVersion, const std::string& productCode);

// One update run. This engine holds no transports: it prepares the run, reports its states, and ends at the
// version-file step with 0x1203 (no protocol for the address), touching neither files nor timestamps.
std::uint32_t run(UpdaterSession* session, const UpdaterEngineOptions* options, std::uint32_t& resultFlags);

// Tidies the modules folder: removes what is not a module, build folders without their module file and all but
// the newest build of each module, following no symbolic link. 0, or 0x1001 while a run is in progress, 0x1021
// when a deletion failed, 0x4002 (nothing touched) when the folder holds no framework core's folder,
// 0x3001 / 0x3304 / 0x3305 without session, options or callback.
std::uint32_t cleanModules(UpdaterSession* session, const UpdaterEngineOptions* options);

// Stores the state, tells the host (message 6) and returns the previous state.
std::uint32_t setState(UpdaterSession& session, std::uint32_t state);

}  // namespace updater
