#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace updater
{
class UpdateDownloader;
class UpdateFileVerifier;
class SigningKeyAge;
class ComponentList;
class BackupStore;
struct FetchedVersionFile;

namespace package
{
constexpr std::uint32_t kSignatureInvalid = 0x1101;
constexpr std::uint32_t kUnverifiedList = 0x1101;
constexpr std::uint32_t kWrongPackage = 0x1012;
constexpr std::uint32_t kWriteFailed = 0x1017;
constexpr std::uint32_t kCannotCreate = 0x1016;
constexpr std::uint32_t kBadInlineData = 0x1019;
constexpr std::uint32_t kTooLarge = 0x3101;
// A module file the host would not load.
constexpr std::uint32_t kRefusedByHost = 0x1013;
}  // namespace package

// One module build a version file offers: its section, the module file's name, the build and the package address
// (or, for a name beginning with "data", the section of the version file that carries the package itself).
struct ModuleOffer
{
    std::string section;
    std::string fileName;
    std::uint64_t build = 0;
    std::string address;
    // The address of the build's catalog ("signature"), resolved like the package; empty: none. It is published as
    // a signed update file whose content is the catalog.
    std::string signature;
    // The comma-separated update groups the offer is for ("group"); empty: every host.
    std::string groups;
};

// The module sections of a version file (those with a build, a file name and a package, outside the channels'
// lists), their package addresses resolved against the folder the file came from.
std::vector<ModuleOffer> moduleOffers(const FetchedVersionFile& file);

// The address of a package a version file names: resolved against the folder the file came from, except for a name
// beginning with "data" (a section of the version file that carries the package).
std::string packageLocation(const std::string& address, const std::string& server);

// Whether modules/<name>/<build>/<file> is there and not empty.
bool isInstalled(const std::filesystem::path& modulesFolder, const ModuleOffer& offer);

// Whether the offer brings something new: not installed, and a build above every installed build of its module
// (an older build would never be loaded, and tidying would delete it).
bool isWanted(const std::filesystem::path& modulesFolder, const ModuleOffer& offer);

// What the host adds to the checks of a package application.
struct InstallChecks
{
    // Asked of every module file once it is in place; one refusal undoes the whole swap.
    std::function<bool(const std::filesystem::path& moduleFile)> accepts;
    // Whether the host is in one of an offer's update groups; unset: every offer is for this host.
    std::function<bool(const std::string& groups)> inGroups;
    // Adds to the packages found on disk the module files kept as bases whose headers could be read (records read
    // from a header); unset: only the bases the reverse channel rebuilt are known.
    std::function<void(ComponentList& local)> addKeptBases;
    // Told, before anything is downloaded, the bytes the packages still to be fetched come to (the "size" each
    // section gives); a non-zero answer ends the application with that code before any download.
    std::function<std::uint32_t(std::uint64_t total)> confirmDownload;
    // Told how many modules are about to be produced, when there are any, and of each one once it is staged.
    std::function<void(std::size_t modules)> applying;
    std::function<void()> appliedOne;
    // The host installs afresh: the builds already in the modules folder are disregarded, so each offered build
    // is installed unless that very build is in place, and newer builds of its module are set aside once the
    // swap succeeded.
    bool installAfresh = false;
    // With installAfresh, the snapshots of which those naming a set-aside build are removed; none: no snapshots.
    BackupStore* snapshots = nullptr;
};

struct ApplicationResult
{
    std::uint32_t code = 0;
    std::vector<std::filesystem::path> installed;
    // The module file the host refused, when that is why nothing was installed.
    std::filesystem::path refused;
    // Work folders of the swap that could not be deleted; they stay until someone deletes them.
    std::vector<std::filesystem::path> leftovers;
    // Packages were downloaded, and every download the application needed succeeded.
    bool transferred = false;
    // A fresh install could not set aside every newer build of its modules.
    bool retireFailed = false;
};

// Downloads the packages of every offer not yet installed into workFolder (or takes the copies kept in workFolder's
// package folders), checks each (a signed message from the
// update signer carrying a container whose header names the offered file and build, with its length and CRC),
// stages them all, and swaps them in together; a failure anywhere leaves the installed modules as they were.
// Only a verified version file is acted on. With keyAge, packages signed with a key older than the newest accepted
// one are refused, and a newer key is remembered once the swap succeeded. An offer with a signature address gets
// the catalog that file carries beside its module file, "<file>.cat", which the module files' trust check looks
// the file up in; the file must verify as a package does (kSignatureInvalid otherwise, and nothing is installed).
ApplicationResult applyPackages(const FetchedVersionFile& file, UpdateDownloader& downloader,
                                const UpdateFileVerifier& verifier, const std::filesystem::path& workFolder,
                                const std::filesystem::path& modulesFolder, SigningKeyAge* keyAge = nullptr,
                                const InstallChecks* checks = nullptr);

}  // namespace updater
