#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "modules/updater/BackupStore.h"
#include "modules/updater/InstalledModules.h"
#include "modules/updater/PackageApplication.h"
#include "modules/updater/TeskStore.h"
#include "modules/updater/UpdaterEngineOptions.h"

namespace utils
{
class ITimeSource;
}

namespace updater
{
// What the host decides about trust for a run; not part of the engine's options block.
struct UpdaterPolicy
{
    // The file of OpenPGP public keys that certify update signing keys; empty: the built-in update root. A file
    // that cannot be read trusts no update.
    std::filesystem::path updateRoots;
    // A PEM file of roots trusted beside the system's for https update servers; empty: the system's only.
    std::filesystem::path serverRoots;
    // Update files are signed, so plain http carries nothing that could be changed unnoticed.
    bool allowPlainHttp = true;
    // The unsigned "update.ver" of a test mirror; what it yields never changes what the updater keeps.
    bool allowUnsignedVersionFile = false;
    InstallChecks checks;
    // How the scan of the installed builds reads the build a module file records; unset: its header.
    ModuleBuildReader readBuild;
    // The session's clock, from createSession; never null.
    utils::ITimeSource* timeSource = nullptr;
    // The folder of the machine registry that "reg://" option stores, the backup settings and the accepted signing
    // keys live in; empty: the download folder's "registry".
    std::filesystem::path registryFolder;
};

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
    UpdaterPolicy policy;
    // Why the last run failed, in words, for the host's log; empty after a success.
    std::string lastFailure;
    // The build folders the last run set aside, as "<module> build <n> (<reason>)", for the host's log.
    std::vector<std::string> setAside;
    // Whether the last run refused something it was offered (a package, a module file), rather than found no way
    // to the servers.
    bool lastRunRefused = false;
    // The builds the last run put back from the backup folder, as "<module> build <n>", for the host's log.
    std::vector<std::string> restored;
    // The work folders of the last run's swap that could not be deleted, for the host's log.
    std::vector<std::string> leftovers;
    // The snapshots of installed builds in backup/db.xml, opened by the first run or tidying.
    std::unique_ptr<BackupStore> backupStore;
    // The Tesk folder (the download folder's "tesk"); a host may go without one.
    std::unique_ptr<TeskStore> teskStore;
};

// A session over the download folder and the framework's modules folder; none without a modules folder.
std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                              const std::filesystem::path& modulesFolder,
                                              const std::string& productVersion, const std::string& productCode,
                                              utils::ITimeSource& time);

// One update run: the version file from the configured server (or the stored servers and the fail-safe one) into
// updfiles/upd.ver, copied to lastupd.ver; then the packages of the modules it offers that are not installed,
// verified, staged and swapped in together, and upd.ver copied to mod.ver. 0 when modules were installed (result
// flag 0x1), 0x5003 when none needed installing; any failure leaves the installed modules as they were. A run that
// obtained a version file writes "LastUpdateAttempt" into the option store, and "LastUpdate" when it installed.
// Before it fetches anything the backup store's snapshots follow rollbackEnabled, rollbackDays and maxBackups.
std::uint32_t run(UpdaterSession* session, const UpdaterEngineOptions* options, std::uint32_t& resultFlags);

// Tidies the modules folder: removes what is not a module, build folders without their module file and all but
// the newest build of each module and the builds a snapshot of the backup store names, following no symbolic link. 0, or 0x1001 while a run is in progress, 0x1021
// when a deletion failed, 0x4002 (nothing touched) when the folder holds no framework core's folder,
// 0x3001 / 0x3304 / 0x3305 without session, options or callback.
std::uint32_t cleanModules(UpdaterSession* session, const UpdaterEngineOptions* options);

// Takes a snapshot of the installed builds (the builds a scan without version file finds; those it sets aside drop
// their snapshots) into the backup store, keeping at most maxBackups snapshots. Restores nothing. 0x1102 when no
// module is installed, else the store's answer; 0x3001 / 0x3304 / 0x3305 without session, options or callback.
std::uint32_t snapshotInstalledModules(UpdaterSession* session, const UpdaterEngineOptions* options);

// The results a host counts as a successful run.
bool isSuccess(std::uint32_t outcome);

// Whether a run goes on to install now, for the section "SETUP" or "PRELIMINARY" of a version file: always without
// an "UpdateProb" p or once its "UpdateMaxDelay" (seconds since 1970) has passed; otherwise with a chance of about
// one in p, where p is divided by the whole hours since the last attempt (-1: none). draw answers 0..32767.
bool shouldUpdateNow(std::string_view versionFile, std::string_view section, std::int64_t lastAttempt, std::int64_t now,
                     const std::function<int()>& draw);

// Stores the state, tells the host (message 6) and returns the previous state.
std::uint32_t setState(UpdaterSession& session, std::uint32_t state);

}  // namespace updater
