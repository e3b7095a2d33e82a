#include "modules/updater/UpdaterSession.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <fmt/format.h>

#include "common/utils/ITimeSource.h"
#include "corelib/runtime/RegistryStore.h"
#include "corelib/runtime/TlsChainVerifier.h"
#include "modules/updater/BackupRestore.h"
#include "modules/updater/BackupSettings.h"
#include "modules/updater/BackupStore.h"
#include "modules/updater/ComponentList.h"
#include "modules/updater/GroupList.h"
#include "modules/updater/ModuleUpdateNeed.h"
#include "modules/updater/OptionStore.h"
#include "modules/updater/PackageHeader.h"
#include "modules/updater/PackageScan.h"
#include "modules/updater/PartialDownloadStore.h"
#include "modules/updater/PreliminaryPackages.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/ServerList.h"
#include "modules/updater/SigningKeyAge.h"
#include "modules/updater/UpdateChannels.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/UpdaterFiles.h"
#include "modules/updater/VersionFile.h"
#include "modules/updater/VersionFileFetcher.h"
#include "modules/updater/VersionFileReferences.h"
#include "platform/modules/ModuleFileLookup.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
bool startsWithPrefix(const std::string& name)
{
    return name.compare(0, corelib::kModulePrefix.size(), corelib::kModulePrefix) == 0;
}

bool isNonEmptyFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 && !error;
}

// Tidies one module folder; false when something could not be deleted.
bool tidyModuleFolder(const std::filesystem::path& moduleFolder, BackupStore* backups)
{
    bool allDeleted = true;
    const std::string moduleFile = moduleFolder.filename().string() + std::string(corelib::kModuleFileExtension);
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> versions;
    for (const auto& entry : entriesOf(moduleFolder))
    {
        const auto number = parseDecimal64(entry.filename().string());
        std::error_code error;
        if (!number || !isRealDirectory(entry) || !isNonEmptyFile(entry / moduleFile))
        {
            allDeleted = deleteTree(entry) && allDeleted;
            continue;
        }
        for (const auto& inner : entriesOf(entry))
        {
            if (std::filesystem::is_directory(std::filesystem::symlink_status(inner, error)))
                allDeleted = deleteTree(inner) && allDeleted;
        }
        versions.emplace_back(*number, entry);
    }
    // The newest build stays, and so does every older build a snapshot of the backup store still names.
    std::uint64_t newest = 0;
    for (const auto& [number, path] : versions)
        newest = std::max(newest, number);
    for (const auto& [number, path] : versions)
    {
        if (number != newest && (backups == nullptr || !backups->referencesFolder(path)))
            allDeleted = deleteTree(path) && allDeleted;
    }
    std::error_code error;
    if (std::filesystem::is_empty(moduleFolder, error) && !error)
        allDeleted = deleteTree(moduleFolder) && allDeleted;
    return allDeleted;
}

constexpr std::string_view kLastUpdateAttempt = "LastUpdateAttempt";
constexpr std::string_view kLastUpdate = "LastUpdate";
constexpr std::string_view kServerGroup = "UpdateServerGroup";
constexpr std::string_view kProductFolder = "dll";
constexpr std::uint32_t kFlagInstalled = 0x1;
constexpr std::uint32_t kFlagNewVersionFile = 0x8;
constexpr std::uint32_t kFlagVersionFile = 0x200;
constexpr std::uint32_t kRunFailed = 0x3101;
constexpr std::uint32_t kUnknownServerDenied = 0x2004;
constexpr std::uint32_t kNoCredentials = 0x2005;
constexpr int kVersionFileRounds = 3;
constexpr std::uint8_t kFlagRandomDelay = 0x20;

template <std::size_t N>
std::string textOf(const char16_t (&field)[N])
{
    std::size_t length = 0;
    while (length < N && field[length] != 0)
        ++length;
    return korvan_modules_framework::utf16ToUtf8(std::u16string_view(field, length));
}

std::int64_t storedTime(const OptionStore* store, std::string_view name)
{
    const std::optional<std::uint32_t> value = store == nullptr ? std::nullopt : store->readNumber(name);
    return value ? static_cast<std::int64_t>(*value) : -1;
}

std::int64_t secondsNow(const utils::ITimeSource* source)
{
    return std::chrono::duration_cast<std::chrono::seconds>(source->now().time_since_epoch()).count();
}

std::filesystem::path registryFolderOf(const UpdaterSession& session)
{
    return session.policy.registryFolder.empty() ? session.downloadFolder / "registry" : session.policy.registryFolder;
}

// The backup store is opened by the first operation that needs it, once the host has set the policy's folders.
BackupStore& backupStoreOf(UpdaterSession& session)
{
    if (!session.backupStore)
    {
        session.backupStore =
            BackupStore::open(session.backupFolder / "db.xml", session.backupFolder, session.modulesFolder,
                              registryFolderOf(session), *session.policy.timeSource);
    }
    return *session.backupStore;
}

constexpr std::uint32_t kNothingInstalled = 0x1102;

// A build set aside is no longer one a rollback could return to.
void dropSnapshotsOfSetAside(UpdaterSession& session, const std::vector<SetAsideBuild>& setAside)
{
    for (const SetAsideBuild& build : setAside)
        backupStoreOf(session).dropSnapshotsWith(session.modulesFolder / build.module / std::to_string(build.build) /
                                                 (build.module + std::string(corelib::kModuleFileExtension)));
}

// The installed builds, their headers read through the core the host lends for the scan. Without a core nothing
// tells a broken build from a sound one, so nothing is found and nothing set aside.
std::vector<InstalledBuild> scanInstalled(const UpdaterSession& session, const UpdaterEngineOptions& options,
                                          const GroupCheck* groupCheck, std::vector<SetAsideBuild>* setAside)
{
    if (session.policy.readBuild)
        return scanInstalledModules(session.modulesFolder, buildOnlyHeaderReader(session.policy.readBuild), groupCheck,
                                    setAside);
    const HostCore core(options);
    if (!core)
        return {};
    return scanInstalledModules(session.modulesFolder, coreHeaderReader(core.core()), groupCheck, setAside);
}

// How this session reads the build a module file records, for the restore: the same header read as the scan's.
// Without a core nothing can be read, so nothing is restored.
ModuleBuildReader buildReaderOf(const UpdaterSession& session, const HostCore& core)
{
    if (session.policy.readBuild)
        return session.policy.readBuild;
    if (!core)
        return {};
    return [header = coreHeaderReader(core.core())](const std::filesystem::path& file) -> std::optional<std::uint64_t> {
        const std::optional<ComponentInfo> record = header(file);
        if (!record)
            return std::nullopt;
        return record->build;
    };
}

// Snapshots the installed builds; 0x1102 when there are none.
std::uint32_t takeSnapshot(UpdaterSession& session, const UpdaterEngineOptions& options)
{
    BackupStore& backups = backupStoreOf(session);
    std::vector<SetAsideBuild> setAside;
    const std::vector<InstalledBuild> installed = scanInstalled(session, options, nullptr, &setAside);
    for (const SetAsideBuild& build : setAside)
        session.setAside.push_back(fmt::format("{} build {} ({})", build.module, build.build, build.reason));
    dropSnapshotsOfSetAside(session, setAside);
    if (installed.empty())
        return kNothingInstalled;
    std::vector<BackupModule> modules;
    for (const InstalledBuild& build : installed)
    {
        BackupModule module;
        module.id = build.packageKind;
        module.platform = build.platform;
        module.build = build.build;
        module.type.assign(build.module.begin(), build.module.end());
        module.file = backupFolderText(build.file.parent_path());
        module.orig = module.file;
        modules.push_back(std::move(module));
    }
    return backups.createSnapshot(modules, static_cast<std::uint32_t>(std::max(options.maxBackups, 0)));
}

// Before fetching anything: no snapshots without rollback; otherwise a new one when due, else the oldest go.
void keepSnapshots(UpdaterSession& session, const UpdaterEngineOptions& options)
{
    BackupStore& backups = backupStoreOf(session);
    if (options.rollbackEnabled == 0)
        backups.removeAllSnapshots(true);
    else if (backups.isSnapshotDue(options.rollbackDays))
        takeSnapshot(session, options);
    else
        backups.pruneSnapshots(static_cast<std::uint32_t>(std::max(options.maxBackups, 0)));
}

// A server folder with exactly one '/' before the product folder and one after it.
std::string productFolderOf(std::string server)
{
    while (!server.empty() && (server.back() == '/' || server.back() == '\\'))
        server.pop_back();
    return server + "/" + std::string(kProductFolder) + "/";
}

// The server group the published lists are chosen by: the store's, else the channel's.
std::string serverGroup(const OptionStore* store, std::uint32_t channel)
{
    if (store != nullptr)
        if (std::optional<std::string> stored = store->readText(kServerGroup); stored && !stored->empty())
            return stored->substr(0, 63);
    if (channel == 1)
        return "Prerelease";
    if (channel == 2)
        return "Deferred";
    return "Release";
}

bool copyFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    std::filesystem::create_directories(to.parent_path(), error);
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

std::string codeText(std::uint32_t code)
{
    switch (code)
    {
    case 0x1101:
        return "its signature does not verify against the update roots under the update signer's name, or its "
               "signing key is older than one accepted before";
    case 0x1012:
        return "it is no package of the offered module and build, or its length or CRC does not match";
    case package::kRefusedByHost:
        return "the module file it brings is not trusted by the modules' catalog check";
    case package::kBadInlineData:
        return "the package the version file carries is no Base64 text";
    case 0x2001:
        return "the server refused the credentials";
    case kUnknownServerDenied:
        return "the configured server, which is none of the default servers, asks for credentials";
    case result::kUnknownServerRefused:
        return "the host refuses the configured server, which is none of the default servers";
    case kNoCredentials:
        return "the server asks for credentials and none are configured";
    case 0x2101:
        return "the server could not be reached";
    case 0x2103:
        return "the server has no such file";
    case 0x2105:
        return "the transfer was interrupted";
    case result::kCancelled:
        return "the host refused a download of that size";
    case 0x2109:
        return "plain http is not allowed";
    case 0x3101:
        return "it is larger than a download may be";
    case download::kBadAddress:
        return "the address is none this server fetches from: http://, https://, or FILE: followed by the path of a "
               "folder on this machine";
    case download::kNoSuchSource:
        return "the update folder has no such file";
    case download::kForbidden:
        return "this server is not allowed to read the file in the update folder";
    default:
        return fmt::format("code {:x}", code);
    }
}

// A failed fetch from a folder on this machine says which file and why; anything else says what its code means.
std::string failureText(std::uint32_t code, const UpdateDownloader& downloader)
{
    const std::string detail = downloader.failureDetail(code);
    return detail.empty() ? codeText(code) : detail;
}

// The user agent the host names (message 15), at most 511 bytes.
std::string userAgent(const UpdaterEngineOptions& options)
{
    char buffer[528] = {};
    if (options.callback != nullptr)
        options.callback(message::kUserAgent, buffer, options.userData);
    buffer[511] = 0;
    return buffer;
}

// Tells the host what the packages to download come to (message 2) and, when they exceed its size limit, asks it
// whether they may be fetched (message 20): 0 refuses them.
std::uint32_t confirmDownload(const UpdaterEngineOptions& options, std::uint64_t total)
{
    if (options.callback == nullptr)
        return result::kSuccess;
    ProgressStart start;
    start.kind = progress_kind::kDownloadBytes;
    start.amount = total;
    options.callback(message::kProgressStart, &start, options.userData);
    if (options.sizeLimitEnabled == 0 || total <= static_cast<std::uint64_t>(std::max(options.sizeLimitKiB, 0)) * 1024)
        return result::kSuccess;
    DownloadConfirmation confirmation;
    confirmation.size =
        static_cast<std::int32_t>(std::min<std::uint64_t>(total, std::numeric_limits<std::int32_t>::max()));
    confirmation.hostTag1 = options.hostTag1;
    confirmation.hostTag2 = options.hostTag2;
    return options.callback(message::kConfirmDownload, &confirmation, options.userData) == 0 ? result::kCancelled
                                                                                             : result::kSuccess;
}

// Tells the host the server the packages came from (message 32).
void tellDownloadedFrom(const UpdaterEngineOptions& options, const std::string& server)
{
    if (options.callback == nullptr)
        return;
    DownloadLocation location;
    const std::u16string wide = korvan_modules_framework::utf8ToUtf16(server);
    std::copy_n(wide.begin(), std::min(wide.size(), std::size(location.server) - 1), location.server);
    options.callback(message::kDownloadedFrom, &location, options.userData);
}

// What a refused login means: a configured server that is none of the default servers may simply be wrong
// (0x2004); otherwise the credentials are wrong (0x2001) or were never given (0x2005).
// Whether a configured server's product folder is one of the stored default servers.
bool isStoredServer(const OptionStore* store, const std::string& server)
{
    const std::string folder = productFolderOf(server);
    for (const UpdateServer& stored : loadStoredServers(store))
        if (boost::algorithm::iequals(stored.url, folder))
            return true;
    return false;
}

std::uint32_t accessDenied(const OptionStore* store, const std::string& server, const UpdaterEngineOptions& options)
{
    if (!isAutoSelect(server) && !isStoredServer(store, server))
        return kUnknownServerDenied;
    return textOf(options.serverUser).empty() ? kNoCredentials : download::kAccessDenied;
}

// Whether a package failed because of what it is rather than because it could not be had.
bool isRefusal(std::uint32_t code)
{
    return code == package::kSignatureInvalid || code == package::kWrongPackage || code == package::kRefusedByHost ||
           code == package::kBadInlineData;
}

// What a run learnt on its way, for the steps after it.
struct RunProgress
{
    bool versionFileObtained = false;
    bool newVersionFile = false;
    // The installed builds the scan before the plan found.
    std::vector<InstalledBuild> installed;
};

// The builds the installed-build scan found, as the base packages of the update check.
ComponentList basePackagesOf(const std::vector<InstalledBuild>& installed)
{
    ComponentList list;
    for (const InstalledBuild& build : installed)
    {
        ComponentInfo record;
        record.flags = component_flag::kFromHeader;
        record.category = component_category::kModule;
        record.platform = build.platform;
        record.packageKind = build.packageKind;
        record.type = build.module;
        record.build = build.build;
        record.level = 0;
        record.file = build.file.string();
        list.append(std::move(record));
    }
    return list;
}

// The server group whose folder of the backup folder holds the builds to restore: the store's, else "Release".
std::string restoreGroup(const OptionStore* store)
{
    const std::optional<std::string> stored = store == nullptr ? std::nullopt : store->readText(kServerGroup);
    return stored ? stored->substr(0, 63) : std::string();
}

// After the application step: the Tesk entries of the installed version file, and their files pruned (or, when
// the host installs afresh, all removed) once the step succeeded.
void keepTeskFiles(UpdaterSession& session, const UpdaterEngineOptions& options, OptionStore* store,
                   const InstallChecks& checks, bool applied)
{
    if (!session.teskStore)
        return;
    const std::filesystem::path updVer = session.updfilesFolder / "upd.ver";
    session.teskStore->readTeskEntries(updVer, session.updfilesFolder / "mod.ver", store,
                                       wantedModuleTypes(updVer, checks.inGroups),
                                       secondsNow(session.policy.timeSource));
    if (!applied)
        return;
    if (options.installMode != 0)
        session.teskStore->removeAllTeskFiles();
    else
        session.teskStore->pruneTeskFiles();
}

std::uint32_t performRun(UpdaterSession& session, const UpdaterEngineOptions& options, OptionStore* store,
                         RunProgress& progress)
{
    const UpdaterPolicy& policy = session.policy;
    UpdateDownloadSettings settings;
    std::unique_ptr<corelib::TlsChainVerifier> serverRoots;
    if (!policy.serverRoots.empty())
    {
        serverRoots = std::make_unique<corelib::TlsChainVerifier>(policy.serverRoots.string(), true);
        settings.verifier = serverRoots.get();
    }
    if (options.proxyEnabled != 0)
    {
        settings.proxyHost = textOf(options.proxyAddress);
        settings.proxyPort = options.proxyPort;
        settings.proxyUser = textOf(options.proxyUser);
        settings.proxyPassword = textOf(options.proxyPassword);
        settings.proxyDirectFallback = options.proxyDirectFallback != 0;
    }
    settings.serverUser = textOf(options.serverUser);
    settings.serverPassword = textOf(options.serverPassword);
    settings.allowPlainHttp = policy.allowPlainHttp;
    settings.userAgent = userAgent(options);
    settings.spreadControl = spreadControlHeader(options, spread_kind::kRegular);
    if (options.callback != nullptr)
        settings.progress = [&options](std::string_view fileName, std::uint64_t bytes) {
            FileProgress progress;
            progress.kind = 1;
            progress.count = bytes;
            const std::u16string name = korvan_modules_framework::utf8ToUtf16(fileName);
            std::copy_n(name.begin(), std::min(name.size(), std::size(progress.fileName) - 1), progress.fileName);
            options.callback(message::kFileProgress, &progress, options.userData);
        };
    // The host may block servers; only its answer 1 does.
    if (options.callback != nullptr)
        settings.serverBlocked = [&options](const ServerBlockedQuery& query) {
            return options.callback(message::kServerBlocked, const_cast<ServerBlockedQuery*>(&query),
                                    options.userData) == 1;
        };
    UpdateDownloader downloader(session.cacheFolder, settings, *policy.timeSource);
    // Parts of packages an earlier run could not finish are continued; those kept too long are dropped first, so
    // that a part of a file the server has long since replaced is not joined to it.
    PartialDownloadStore partials(session.cacheFolder);
    partials.forgetOld(secondsNow(policy.timeSource));
    downloader.keepPartsIn(&partials, secondsNow(policy.timeSource));
    const UpdateFileVerifier verifier(policy.updateRoots);
    VersionFileFetcher fetcher(downloader, verifier, policy.allowUnsignedVersionFile);
    fetcher.forceHttps(options.forceHttps != 0);
    fetcher.stopWhenUnreachable(!settings.proxyHost.empty() && !settings.proxyDirectFallback);
    fetcher.secondChanceViaProxy(!settings.proxyHost.empty());

    const std::string server = textOf(options.server);
    const std::string group = serverGroup(store, options.channel);
    const std::filesystem::path target = session.updfilesFolder / "upd.ver";
    FetchedVersionFile file;
    std::uint32_t outcome = 0;
    if (isAutoSelect(server))
    {
        const std::string failSafe = textOf(options.defaultServer);
        outcome = updateVersionFile(fetcher, store, failSafe.empty() ? std::string() : productFolderOf(failSafe), group,
                                    options.languageId, target, file, kVersionFileRounds, failSafe);
    }
    // The host may refuse a configured server that is none of the default servers; it is then never asked.
    else if (options.develChannel == 0 && options.callback != nullptr && !isStoredServer(store, server) &&
             options.callback(message::kRefuseUnknownServer, const_cast<char16_t*>(options.server), options.userData) !=
                 0)
        outcome = result::kUnknownServerRefused;
    else
        outcome = updateVersionFileFrom(fetcher, productFolderOf(server), group, options.languageId, target, file,
                                        textOf(options.defaultServer));
    if (outcome == download::kAccessDenied)
        outcome = accessDenied(store, server, options);
    if (outcome != 0)
    {
        session.lastFailure = "no version file: " + failureText(outcome, downloader);
        return outcome;
    }
    progress.versionFileObtained = true;
    progress.newVersionFile = !file.unchanged;
    copyFile(target, session.updfilesFolder / "lastupd.ver");
    // A host that spreads its updates waits its turn; the version file is still the one obtained.
    if ((options.flags & kFlagRandomDelay) != 0 &&
        !shouldUpdateNow(file.content, "SETUP", session.lastUpdateAttempt, secondsNow(policy.timeSource),
                         [] { return static_cast<int>(drawBelow(32768)); }))
        return result::kSuccess;
    const std::string referenced = resolveVersionFileReferences(file, downloader, verifier);
    if (!referenced.empty())
    {
        std::ofstream out(session.updfilesFolder / "lastupd.ver", std::ios::binary | std::ios::app);
        out.write(referenced.data(), static_cast<std::streamsize>(referenced.size()));
    }

    InstallChecks checks = policy.checks;
    if (options.skipGroupCheck == 0)
    {
        GroupList groups;
        groups.loadFromHost(options);
        checks.inGroups = [groups](const std::string& offered) { return groups.hasGroup(offered); };
    }
    checks.confirmDownload = [&options](std::uint64_t total) { return confirmDownload(options, total); };
    if (options.callback != nullptr)
    {
        checks.applying = [&options](std::size_t modules) {
            ProgressStart start;
            start.kind = progress_kind::kModulesToApply;
            start.amount = modules;
            options.callback(message::kProgressStart, &start, options.userData);
        };
        checks.appliedOne = [&options] {
            FileProgress applied;
            applied.kind = progress_kind::kModulesToApply;
            applied.count = 1;
            options.callback(message::kFileProgress, &applied, options.userData);
        };
    }
    checks.installAfresh = options.installMode != 0;
    if (checks.installAfresh)
        checks.snapshots = &backupStoreOf(session);
    checks.addKeptBases = [&session, &options](ComponentList& local) {
        const HostCore core(options);
        scanBaseNonNups(local, core.core(), session.updfilesFolder);
    };
    // The plan starts from the installed builds: broken ones are set aside, and so are the builds of modules the
    // verified version file now offers only to other update groups. An unverified file decides nothing.
    GroupCheck groupCheck;
    if (file.verified && checks.inGroups)
    {
        groupCheck.offers = moduleOffers(file);
        groupCheck.inGroups = checks.inGroups;
    }
    std::vector<SetAsideBuild> setAside;
    progress.installed = scanInstalled(session, options, groupCheck.inGroups ? &groupCheck : nullptr, &setAside);
    for (const SetAsideBuild& build : setAside)
        session.setAside.push_back(fmt::format("{} build {} ({})", build.module, build.build, build.reason));
    dropSnapshotsOfSetAside(session, setAside);

    setState(session, state::kDownloading);
    corelib::RegistryStore registry(registryFolderOf(session));
    SigningKeyAge keyAge(&registry);
    setState(session, state::kUpdating);
    const ApplicationResult applied =
        applyPackages(file, downloader, verifier, session.updfilesFolder, session.modulesFolder, &keyAge, &checks);
    setState(session, state::kUpdated);
    // Packages of the preliminary channel are fetched ahead, for a later run to install.
    if (applied.code == 0 &&
        shouldUpdateNow(file.content, "PRELIMINARY", session.lastUpdateAttempt, secondsNow(policy.timeSource),
                        [] { return static_cast<int>(drawBelow(32768)); }))
        fetchPreliminaryPackages(file, downloader, verifier, session.updfilesFolder, session.modulesFolder);
    const std::filesystem::path installedList = session.updfilesFolder / "mod.ver";
    if (applied.transferred)
        tellDownloadedFrom(options, file.server);
    for (const std::filesystem::path& leftover : applied.leftovers)
        session.leftovers.push_back(leftover.string());
    if (applied.code != 0)
    {
        keepTeskFiles(session, options, store, checks, false);
        session.lastRunRefused = isRefusal(applied.code);
        session.lastFailure =
            std::string(session.lastRunRefused ? "a package was refused" : "a package could not be obtained") +
            ", so the installed modules stay as they were: " + failureText(applied.code, downloader);
        if (!applied.refused.empty())
            session.lastFailure += " (" + applied.refused.filename().string() + ")";
        return applied.code;
    }
    if (applied.installed.empty())
    {
        std::error_code error;
        if (!std::filesystem::exists(installedList, error))
            copyFile(target, installedList);
        keepTeskFiles(session, options, store, checks, true);
        return result::kNothingToUpdate;
    }
    session.resultFlags |= kFlagInstalled;
    // A host that installs afresh gets back the builds its installer kept in the backup folder.
    if (options.installMode != 0)
    {
        std::vector<InstalledBuild> restored;
        const HostCore core(options);
        if (const ModuleBuildReader readBuild = buildReaderOf(session, core))
            restoreFromBackupFolder(session.backupFolder, session.modulesFolder, restoreGroup(store), readBuild,
                                    restored);
        for (const InstalledBuild& build : restored)
            session.restored.push_back(fmt::format("{} build {}", build.module, build.build));
    }
    // Kept continuous packages start from the builds that were installed before; once others are in, they
    // lead nowhere. A link there goes, never what it points to.
    deleteTree(session.updfilesFolder / kContinuousFolder);
    copyFile(target, installedList);
    keepTeskFiles(session, options, store, checks, true);
    return result::kSuccess;
}

std::uint32_t tidyModulesFolder(const std::filesystem::path& modulesFolder, BackupStore* backups)
{
    // The modules folder is configurable: a folder without the framework core's folder may be anything, and
    // everything in it that is not a module would go.
    if (!isRealDirectory(modulesFolder) || !isRealDirectory(modulesFolder / std::string(corelib::kModuleCoreName)))
        return result::kNoCore;
    bool allDeleted = true;
    for (const auto& entry : entriesOf(modulesFolder))
    {
        const std::string name = entry.filename().string();
        std::error_code error;
        if (!startsWithPrefix(name))
            allDeleted = deleteTree(entry) && allDeleted;
        else if (isRealDirectory(entry))
            allDeleted = tidyModuleFolder(entry, backups) && allDeleted;
        else if (std::filesystem::is_symlink(std::filesystem::symlink_status(entry, error)))
            continue;
        else if (std::filesystem::file_size(entry, error) == 0 && !error)
            allDeleted = deleteTree(entry) && allDeleted;
    }
    return allDeleted ? result::kSuccess : result::kDeletionFailed;
}

// What the host's calls on the installed modules need: a session, and options with the callback through
// which the engine talks to the host.
std::uint32_t refuseHostArguments(const UpdaterSession* session, const UpdaterEngineOptions* options)
{
    if (session == nullptr)
        return result::kNoSession;
    if (options == nullptr)
        return result::kNoOptions;
    if (options->callback == nullptr)
        return result::kNoCallback;
    return result::kSuccess;
}
}  // namespace

std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                              const std::filesystem::path& modulesFolder,
                                              const std::string& productVersion, const std::string& productCode,
                                              utils::ITimeSource& time)
{
    if (modulesFolder.empty())
        return nullptr;
    auto session = std::make_unique<UpdaterSession>();
    session->policy.timeSource = &time;
    session->downloadFolder = downloadFolder;
    session->updfilesFolder = downloadFolder / "updfiles";
    session->backupFolder = downloadFolder / "backup";
    session->cacheFolder = downloadFolder / "cache";
    session->teskStore = std::make_unique<TeskStore>(downloadFolder / "tesk");
    session->modulesFolder = modulesFolder;
    session->productVersion = productVersion.substr(0, 31);
    session->productCode = productCode.substr(0, 63);
    return session;
}

bool shouldUpdateNow(std::string_view versionFile, std::string_view section, std::int64_t lastAttempt, std::int64_t now,
                     const std::function<int()>& draw)
{
    const VersionFile parsed = VersionFile::parse(versionFile);
    const auto number = [&](std::string_view key) -> std::int64_t {
        const std::optional<std::string> text = parsed.value(section, key);
        if (!text)
            return 0;
        try
        {
            return std::stoll(*text);
        }
        catch (const std::exception&)
        {
            return 0;
        }
    };
    const std::int64_t hours = lastAttempt != -1 && lastAttempt < now ? (now - lastAttempt) / 3600 : 0;
    std::int64_t probability = number("UpdateProb");
    if (hours > 0)
        probability /= hours;
    if (probability == 0)
        return true;
    if (static_cast<std::uint32_t>(number("UpdateMaxDelay")) <= static_cast<std::uint32_t>(now))
        return true;
    const auto product = static_cast<std::uint32_t>(draw() * probability);
    return product - 1 < 32767u;
}

std::uint32_t setState(UpdaterSession& session, std::uint32_t newState)
{
    const std::uint32_t previous = session.state;
    session.state = newState;
    if (session.options != nullptr && session.options->callback != nullptr)
    {
        std::uint32_t word = newState;
        session.options->callback(message::kState, &word, session.options->userData);
    }
    return previous;
}

std::uint32_t run(UpdaterSession* session, const UpdaterEngineOptions* options, std::uint32_t& resultFlags)
{
    if (session == nullptr)
        return result::kNoSession;
    if (options == nullptr)
        return result::kNoOptions;
    const std::lock_guard lock(session->lock);
    session->resultFlags = 0;
    session->options = options;
    session->lastFailure.clear();
    session->lastRunRefused = false;
    session->setAside.clear();
    session->restored.clear();
    session->leftovers.clear();
    corelib::RegistryStore registry(registryFolderOf(*session));
    std::unique_ptr<OptionStore> store = OptionStore::open(
        textOf(options->optionStore), textOf(options->optionStoreSection), OptionStore::Kind::Settings, &registry);
    if (session->lastUpdate == 0 || session->lastUpdateAttempt == 0)
    {
        session->lastUpdateAttempt = storedTime(store.get(), kLastUpdateAttempt);
        session->lastUpdate = storedTime(store.get(), kLastUpdate);
    }
    // Every run reads the version files afresh.
    ini::releaseAll();
    // After a rollback the backup store holds updates back until the time it names.
    const std::uint32_t reenable = loadBackupSettings(registry).reenableUpdateTime;
    if (reenable != 0 && static_cast<std::int64_t>(reenable) > secondsNow(session->policy.timeSource))
    {
        session->lastFailure = "updates are paused after a rollback";
        return result::kPaused;
    }
    try
    {
        // Folders an interrupted rollback renamed get their names back before anything reads them.
        if (session->teskStore)
            session->teskStore->undoTeskRollback();
        keepSnapshots(*session, *options);
    }
    catch (const std::exception&)
    {
        // The Tesk names and the snapshots serve later runs; this one goes on without them.
    }
    const std::uint32_t previous = setState(*session, state::kPreparing);
    RunProgress progress;
    std::uint32_t outcome = result::kSuccess;
    try
    {
        outcome = performRun(*session, *options, store.get(), progress);
        // The folders of Tesk ids no longer listed go once a new version file is in and the modules are current.
        if (session->teskStore && isSuccess(outcome) && progress.newVersionFile &&
            !needsModuleUpdate(session->updfilesFolder / "upd.ver", basePackagesOf(progress.installed)))
            session->teskStore->removeStaleTeskFolders(store.get(), secondsNow(session->policy.timeSource));
    }
    catch (const std::exception& e)
    {
        // Nothing of a run may escape into the host's frames; what was swapped in is undone by its owners.
        session->lastFailure = std::string("the run stopped: ") + e.what();
        outcome = kRunFailed;
    }
    if (progress.versionFileObtained)
    {
        session->resultFlags |= kFlagVersionFile | (progress.newVersionFile ? kFlagNewVersionFile : 0);
        const std::int64_t now = secondsNow(session->policy.timeSource);
        session->lastUpdateAttempt = now;
        if (store)
            store->writeNumber(kLastUpdateAttempt, static_cast<std::uint32_t>(now));
        if ((session->resultFlags & kFlagInstalled) != 0)
        {
            session->lastUpdate = now;
            if (store)
                store->writeNumber(kLastUpdate, static_cast<std::uint32_t>(now));
        }
    }
    session->lastError = outcome;
    resultFlags = session->resultFlags;
    ini::releaseAll();
    setState(*session, previous);
    return outcome;
}

bool isSuccess(std::uint32_t outcome)
{
    switch (outcome)
    {
    case result::kSuccess:
    case result::kNothingToUpdate:
    case 0x5008:
    case 0x500A:
    case 0x500C:
    case 0x7002:
        return true;
    default:
        return false;
    }
}

std::uint32_t snapshotInstalledModules(UpdaterSession* session, const UpdaterEngineOptions* options)
{
    if (const std::uint32_t refused = refuseHostArguments(session, options); refused != result::kSuccess)
        return refused;
    const std::lock_guard lock(session->lock);
    session->setAside.clear();
    try
    {
        return takeSnapshot(*session, *options);
    }
    catch (const std::exception& e)
    {
        // The host's frames are not for our exceptions.
        session->lastFailure = std::string("no snapshot: ") + e.what();
        return kRunFailed;
    }
}

std::uint32_t cleanModules(UpdaterSession* session, const UpdaterEngineOptions* options)
{
    if (const std::uint32_t refused = refuseHostArguments(session, options); refused != result::kSuccess)
        return refused;
    const std::lock_guard lock(session->lock);
    if (session->state != state::kReady)
        return result::kRunInProgress;
    session->options = options;
    const std::uint32_t previous = setState(*session, state::kUpdated);
    const std::uint32_t outcome = tidyModulesFolder(session->modulesFolder, &backupStoreOf(*session));
    setState(*session, previous);
    return outcome;
}

}  // namespace updater
