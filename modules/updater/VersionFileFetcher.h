#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/updater/ServerList.h"

namespace updater
{
class UpdateDownloader;
class UpdateFileVerifier;

namespace versionfile
{
constexpr std::uint32_t kSignatureInvalid = 0x1101;
constexpr std::uint32_t kNoModules = 0x2201;
constexpr std::uint32_t kCannotCreate = 0x1016;
constexpr std::uint32_t kNoServer = 0x2101;
constexpr std::uint32_t kOverrideFailed = 0x1204;
}  // namespace versionfile

struct FetchedVersionFile
{
    std::string content;
    // The folder the file came from, ending in '/': packages are resolved against it.
    std::string server;
    // Whether the content was signed by the update signer; only such a file may change what the updater keeps.
    bool verified = false;
    bool unchanged = false;
};

// Obtains "update.ver.signed" from update servers and accepts it only when it verifies. The plain "update.ver" is
// read only when allowUnsigned is set (test mirrors), and what it yields is marked unverified.
class VersionFileFetcher
{
public:
    VersionFileFetcher(UpdateDownloader& downloader, const UpdateFileVerifier& verifier, bool allowUnsigned);

    // One server folder (ending in '/' or not).
    std::uint32_t fetchFrom(const std::string& server, FetchedVersionFile& file);
    // Servers from the chooser until one delivers; the last failure when none does. Local failures and refused
    // credentials end the search at once: another server would meet them too. Without secondChance no server is
    // asked twice, proxy or not.
    std::uint32_t fetch(ServerChooser& chooser, FetchedVersionFile& file, bool secondChance = true);
    // Servers chosen by fetch that begin with "http://" (or "HTTP://") are asked over https instead.
    void forceHttps(bool force) noexcept { m_forceHttps = force; }
    // Through a proxy without the direct fallback, a server that cannot be reached means the proxy cannot: fetch
    // then stops rather than trying every server through it.
    void stopWhenUnreachable(bool stop) noexcept { m_stopWhenUnreachable = stop; }
    // Through a proxy a server may fail for the proxy's sake: the first server that failed (other than by being
    // unreachable) is asked once more after a later one delivered, and its file is taken when it delivers.
    void secondChanceViaProxy(bool enabled) noexcept { m_secondChance = enabled; }

private:
    UpdateDownloader& m_downloader;
    const UpdateFileVerifier& m_verifier;
    bool m_allowUnsigned;
    bool m_forceHttps = false;
    bool m_stopWhenUnreachable = false;
    bool m_secondChance = false;
};

class OptionStore;

// The default servers the updater keeps between runs in its option store: "DefaultServerCount", and for each
// "DefaultServer%d" (a missing one is skipped) with "DefaultServerWeight%d" (1 when absent). None without a store.
std::vector<UpdateServer> loadStoredServers(const OptionStore* store);
// Writes the list unless the store holds the same one already (URLs compared without regard to case); entries
// beyond the new count stay. False when nothing was written.
bool saveStoredServers(OptionStore* store, const std::vector<UpdateServer>& servers);

// Follows the "ver" value of section VER of a verified file: a server folder to fetch from instead, or "auto" for
// the servers the file itself publishes, tried by weight until one delivers (kOverrideFailed when none does). An
// unverified file's override is not followed. 0 and file unchanged when there is none. linkSource gives the
// published "Other" list its link when it has none (loadServerList).
std::uint32_t followOverride(VersionFileFetcher& fetcher, const std::string& group, std::uint32_t language,
                             FetchedVersionFile& file, const std::string& linkSource = {});

// Fetches the version file into target: from the stored servers (else the fail-safe server), up to rounds times
// while a verified file publishes a list without the server it came from, storing that list; a file that is not
// verified never changes the stored list. The final file's override is followed before it is written.
std::uint32_t updateVersionFile(VersionFileFetcher& fetcher, OptionStore* serverStore, const std::string& failSafe,
                                const std::string& group, std::uint32_t language, const std::filesystem::path& target,
                                FetchedVersionFile& file, int rounds = 3, const std::string& linkSource = {});

// The same from one fixed server folder: no stored list is read or written.
std::uint32_t updateVersionFileFrom(VersionFileFetcher& fetcher, const std::string& server, const std::string& group,
                                    std::uint32_t language, const std::filesystem::path& target,
                                    FetchedVersionFile& file, const std::string& linkSource = {});

}  // namespace updater
