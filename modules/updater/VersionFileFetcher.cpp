#include "modules/updater/VersionFileFetcher.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/OptionStore.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/UpdateUrl.h"
#include "modules/updater/VersionFile.h"

namespace updater
{
namespace
{
constexpr std::string_view kSignedName = "update.ver.signed";
constexpr std::string_view kPlainName = "update.ver";
constexpr std::size_t kMaxStoredServers = 256;

std::string folderOf(std::string server)
{
    for (char& c : server)
        if (c == '\\')
            c = '/';
    if (server.empty() || server.back() != '/')
        server += '/';
    return server;
}

bool isReservedSection(const std::string& name)
{
    for (std::string_view reserved : {"VER", "HOSTS", "LINKS", "SERVERS", "LB"})
        if (boost::algorithm::iequals(name, reserved))
            return true;
    return false;
}

// A version file is of use when it lists a module (in full or by reference) or carries the section LB.
bool listsModules(const VersionFile& file)
{
    if (file.section("LB") != nullptr)
        return true;
    for (const VersionFile::Section& section : file.sections())
        if (!isReservedSection(section.name) && (sectionValue(section, "build") || sectionValue(section, "ver")))
            return true;
    return false;
}

bool writeVersionFile(const std::filesystem::path& path, const std::string& content)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush())
            return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// Failures on this machine end the search: another server would fail the same way.
constexpr std::uint32_t kServerForbidden = 0x2002;
constexpr std::uint32_t kServerConnectFailed = 0x3103;

bool isLocalFailure(std::uint32_t code)
{
    switch (code)
    {
    case 0x1002:
    case 0x1015:
    case 0x1016:
    case 0x1017:
    case 0x1018:
    case 0x101A:
    case 0x1020:
        return true;
    default:
        return false;
    }
}
}  // namespace

VersionFileFetcher::VersionFileFetcher(UpdateDownloader& downloader, const UpdateFileVerifier& verifier,
                                       bool allowUnsigned)
    : m_downloader(downloader), m_verifier(verifier), m_allowUnsigned(allowUnsigned)
{
}

std::uint32_t VersionFileFetcher::fetchFrom(const std::string& server, FetchedVersionFile& file)
{
    file = FetchedVersionFile{};
    const std::string folder = folderOf(server);
    const std::string signedAddress = folder + std::string(kSignedName);
    std::string body;
    std::uint32_t result = m_downloader.fetch(signedAddress, body, true, DownloadKind::kVersionFile);
    if (result == 0 || result == download::kUnchanged)
    {
        if (std::optional<VerifiedUpdateFile> verified = m_verifier.verify(body))
        {
            file.content = std::move(verified->content);
            file.verified = true;
            file.unchanged = result == download::kUnchanged;
            result = 0;
        }
        else
        {
            // Never used, and fetched anew next time.
            m_downloader.forget(signedAddress);
            result = versionfile::kSignatureInvalid;
        }
    }
    if (result != 0 && m_allowUnsigned &&
        (result == versionfile::kSignatureInvalid || result == download::kNoSuchFile ||
         result == download::kNoSuchSource))
    {
        result = m_downloader.fetch(folder + std::string(kPlainName), body, true, DownloadKind::kVersionFile);
        if (result == 0 || result == download::kUnchanged)
        {
            file.unchanged = result == download::kUnchanged;
            file.content = std::move(body);
            result = 0;
        }
    }
    if (result != 0)
        return result;
    if (!listsModules(VersionFile::parse(file.content)))
    {
        m_downloader.forget(file.verified ? signedAddress : folder + std::string(kPlainName));
        file = FetchedVersionFile{};
        return versionfile::kNoModules;
    }
    file.server = folder;
    return 0;
}

std::uint32_t VersionFileFetcher::fetch(ServerChooser& chooser, FetchedVersionFile& file, bool secondChance)
{
    std::uint32_t last = versionfile::kNoServer;
    std::optional<std::string> firstFailed;
    while (std::optional<std::string> server = chooser.next())
    {
        if (m_forceHttps)
        {
            if (server->starts_with("http://"))
                server->replace(0, 7, "https://");
            else if (server->starts_with("HTTP://"))
                server->replace(0, 7, "HTTPS://");
        }
        last = fetchFrom(*server, file);
        if (last == 0 && firstFailed)
        {
            FetchedVersionFile again;
            if (fetchFrom(*firstFailed, again) == 0)
                file = std::move(again);
        }
        if (last == 0 || isLocalFailure(last) || last == download::kAccessDenied || last == kServerForbidden)
            return last;
        const bool unreachable = last == download::kUnreachable || last == kServerConnectFailed;
        if (m_stopWhenUnreachable && unreachable)
            return last;
        if (secondChance && m_secondChance && !unreachable && !firstFailed)
            firstFailed = *server;
    }
    return last;
}

std::vector<UpdateServer> loadStoredServers(const OptionStore* store)
{
    std::vector<UpdateServer> servers;
    if (store == nullptr)
        return servers;
    const std::uint32_t count = std::min<std::uint32_t>(store->readNumber("DefaultServerCount").value_or(0),
                                                        static_cast<std::uint32_t>(kMaxStoredServers));
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::optional<std::string> url = store->readText("DefaultServer" + std::to_string(i));
        if (!url || url->empty())
            continue;
        UpdateServer server;
        server.url = url->substr(0, 255);
        server.weight = store->readNumber("DefaultServerWeight" + std::to_string(i)).value_or(1);
        servers.push_back(std::move(server));
    }
    return servers;
}

bool saveStoredServers(OptionStore* store, const std::vector<UpdateServer>& servers)
{
    if (store == nullptr || servers.empty())
        return false;
    const std::vector<UpdateServer> stored = loadStoredServers(store);
    const std::size_t count = std::min(servers.size(), kMaxStoredServers);
    bool same = stored.size() == count;
    for (std::size_t i = 0; same && i < count; ++i)
        same = boost::algorithm::iequals(stored[i].url, servers[i].url) && stored[i].weight == servers[i].weight;
    if (same)
        return false;
    bool written = true;
    for (std::size_t i = 0; i < count; ++i)
    {
        written = store->writeText("DefaultServer" + std::to_string(i), servers[i].url.substr(0, 255)) && written;
        written = store->writeNumber("DefaultServerWeight" + std::to_string(i), servers[i].weight) && written;
    }
    return store->writeNumber("DefaultServerCount", static_cast<std::uint32_t>(count)) && written;
}

std::uint32_t followOverride(VersionFileFetcher& fetcher, const std::string& group, std::uint32_t language,
                             FetchedVersionFile& file, const std::string& linkSource)
{
    if (!file.verified)
        return 0;
    const VersionFile parsed = VersionFile::parse(file.content);
    const std::string value = parsed.value("VER", "ver").value_or(std::string());
    if (value.empty())
        return 0;
    const std::size_t scheme = file.server.find("://");
    const std::string root =
        scheme == std::string::npos ? file.server : file.server.substr(0, file.server.find('/', scheme + 3));
    FetchedVersionFile next;
    if (!boost::algorithm::iequals(value, "auto"))
    {
        const std::uint32_t result = fetcher.fetchFrom(resolveLocation(value, file.server, root), next);
        if (result == 0)
            file = std::move(next);
        return result;
    }
    ServerChooser chooser(loadServerList(parsed, group, language, file.server, linkSource), std::string(), drawBelow);
    // The servers an override publishes are tried in turn until one works.
    if (fetcher.fetch(chooser, next, false) != 0)
        return versionfile::kOverrideFailed;
    file = std::move(next);
    return 0;
}

std::uint32_t updateVersionFile(VersionFileFetcher& fetcher, OptionStore* serverStore, const std::string& failSafe,
                                const std::string& group, std::uint32_t language, const std::filesystem::path& target,
                                FetchedVersionFile& file, int rounds, const std::string& linkSource)
{
    std::uint32_t result = 0;
    for (int round = 0; round < rounds; ++round)
    {
        ServerChooser chooser(loadStoredServers(serverStore), failSafe, drawBelow);
        result = fetcher.fetch(chooser, file);
        if (result != 0)
            return result;
        if (!file.verified)
            break;
        const std::vector<UpdateServer> published =
            loadServerList(VersionFile::parse(file.content), group, language, file.server, linkSource);
        bool listsCurrent = false;
        for (const UpdateServer& server : published)
            listsCurrent = listsCurrent || boost::algorithm::iequals(folderOf(server.url), file.server);
        if (published.empty() || listsCurrent)
        {
            if (!published.empty())
                saveStoredServers(serverStore, published);
            break;
        }
        saveStoredServers(serverStore, published);
    }
    result = followOverride(fetcher, group, language, file, linkSource);
    if (result != 0)
        return result;
    if (!writeVersionFile(target, file.content))
        return versionfile::kCannotCreate;
    return 0;
}

std::uint32_t updateVersionFileFrom(VersionFileFetcher& fetcher, const std::string& server, const std::string& group,
                                    std::uint32_t language, const std::filesystem::path& target,
                                    FetchedVersionFile& file, const std::string& linkSource)
{
    std::uint32_t result = fetcher.fetchFrom(server, file);
    if (result == 0)
        result = followOverride(fetcher, group, language, file, linkSource);
    if (result != 0)
        return result;
    if (!writeVersionFile(target, file.content))
        return versionfile::kCannotCreate;
    return 0;
}

}  // namespace updater
