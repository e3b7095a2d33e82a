#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace updater
{
class UpdateDownloader;
class UpdateFileVerifier;
class SigningKeyAge;
struct FetchedVersionFile;

namespace package
{
constexpr std::uint32_t kSignatureInvalid = 0x1101;
constexpr std::uint32_t kUnverifiedList = 0x1101;
constexpr std::uint32_t kWrongPackage = 0x1012;
constexpr std::uint32_t kWriteFailed = 0x1017;
}  // namespace package

// One module build a version file offers: its section, the module file's name, the build and the package address.
struct ModuleOffer
{
    std::string section;
    std::string fileName;
    std::uint64_t build = 0;
    std::string address;
};

// The module sections of a version file (those with a build, a file name and a package, outside the channels'
// lists), their package addresses resolved against the folder the file came from.
std::vector<ModuleOffer> moduleOffers(const FetchedVersionFile& file);

// Whether modules/<name>/<build>/<file> is there and not empty.
bool isInstalled(const std::filesystem::path& modulesFolder, const ModuleOffer& offer);

struct ApplicationResult
{
    std::uint32_t code = 0;
    std::vector<std::filesystem::path> installed;
};

// Downloads the packages of every offer not yet installed into workFolder, checks each (a signed message from the
// update signer carrying a container whose header names the offered file and build, with its length and CRC),
// stages them all, and swaps them in together; a failure anywhere leaves the installed modules as they were.
// Only a verified version file is acted on. With keyAge, packages signed with a key older than the newest accepted
// one are refused, and a newer key is remembered once the swap succeeded.
ApplicationResult applyPackages(const FetchedVersionFile& file, UpdateDownloader& downloader,
                                const UpdateFileVerifier& verifier, const std::filesystem::path& workFolder,
                                const std::filesystem::path& modulesFolder, SigningKeyAge* keyAge = nullptr);

}  // namespace updater
