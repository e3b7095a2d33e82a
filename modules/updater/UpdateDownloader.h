#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace corelib
{
class TlsChainVerifier;
}

namespace utils
{
class ITimeSource;
}

namespace updater
{
// Codes of the downloads, in the updater's code space.
namespace download
{
// Also a share address, which this system reaches only through a folder mounted from it.
constexpr std::uint32_t kBadAddress = 0x1203;
// A folder on this machine: the file, or a folder on its path, is not there.
constexpr std::uint32_t kNoSuchSource = 0x1011;
constexpr std::uint32_t kCannotCreate = 0x1016;
constexpr std::uint32_t kWriteFailed = 0x1017;
constexpr std::uint32_t kDiskFull = 0x1020;
// A file in a folder on this machine that cannot be opened for another reason (no regular file, among them).
constexpr std::uint32_t kSourceUnusable = 0x1204;
constexpr std::uint32_t kTooLarge = 0x3101;
// The server asks for credentials (401).
constexpr std::uint32_t kAccessDenied = 0x2001;
// A file in a folder on this machine that this server may not read.
constexpr std::uint32_t kForbidden = 0x2003;
constexpr std::uint32_t kUnreachable = 0x2101;
constexpr std::uint32_t kNoSuchFile = 0x2103;
constexpr std::uint32_t kFailed = 0x2104;
// The body ended early or could not be read (a chunk size that is no number among them), or a file in a folder on
// this machine did.
constexpr std::uint32_t kInterrupted = 0x2105;
constexpr std::uint32_t kUnchanged = 0x2108;
constexpr std::uint32_t kPlainHttpRefused = 0x2109;
}  // namespace download

class PartialDownloadStore;
class SmbTransport;

// What a download is of; each kind has its own bound on what one download may make the updater hold or write.
enum class DownloadKind
{
    // Module packages and program-component installers.
    kPackage,
    // Version files, signed or plain, and the version files they refer to.
    kVersionFile,
    // The signed catalog a module section names as its "signature".
    kSignatureFile,
};

// The resolved addresses of a server as the host is shown them: family 2 (IPv4, its 4 bytes first) or 23 (IPv6).
struct ServerAddress
{
    std::uint16_t family = 0;
    std::uint32_t length = 0;
    std::uint8_t address[16] = {};
};

struct ServerAddressList
{
    std::uint64_t count = 0;
    const ServerAddress* addresses = nullptr;
};

// Argument of message 23: the server's addresses (null when its name could not be resolved) and the address the
// updater is about to contact.
struct ServerBlockedQuery
{
    const ServerAddressList* addresses = nullptr;
    char16_t address[260] = {};
};

namespace message
{
// Whether the server of an address may not be contacted: the answer 1 blocks it.
constexpr std::uint32_t kServerBlocked = 23;
}  // namespace message

struct UpdateDownloadSettings
{
    // Judges https servers; null: the system roots.
    const corelib::TlsChainVerifier* verifier = nullptr;
    std::string proxyHost;
    std::uint32_t proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    // A proxy that cannot be reached or fails a request is passed by, straight to the server.
    bool proxyDirectFallback = false;
    // Sent to update servers over TLS only.
    std::string serverUser;
    std::string serverPassword;
    // Plain http servers are contacted only when this is set (test mirrors, local networks).
    bool allowPlainHttp = false;
    // Sent with every request: the host's user agent, and the value of "Korvan-Spread-Control" (whether the
    // server may spread the load, the channel name as domain, whether a CDN may serve) when not empty.
    std::string userAgent;
    std::string spreadControl;
    // The largest body one download of a package may make the updater hold or write.
    std::uint64_t maxBytes = 256ull * 1024 * 1024;
    // The same for version files and signature files: a few kilobytes of text or a catalog, held whole in memory
    // (a coded body as it is decoded), so a body that would grow far beyond that is refused where it grows.
    std::uint64_t maxVersionFileBytes = 1024 * 1024;
    std::uint64_t maxSignatureFileBytes = 1024 * 1024;
    // Told of every piece of a body as it arrives, and of a kept part a download continues from: the file's name
    // and the bytes received. HEAD requests report nothing.
    std::function<void(std::string_view fileName, std::uint64_t bytes)> progress;
    int timeoutSeconds = 60;
    // Asked before a server is contacted, redirect targets included; true blocks it and the download fails with
    // kUnreachable. Empty: no server is blocked.
    std::function<bool(const ServerBlockedQuery& query)> serverBlocked;
    // How long a file missing from a folder on this machine is looked for again (on the downloader's clock).
    std::chrono::milliseconds sourceWait{3000};
};

// Fetches update files over http and https with the runtime's transport. The last body of every address is kept
// in the cache folder with its ETag and Last-Modified values, which go with the next request for that address;
// a partial file is continued with a range request. A "FILE:" address is copied whole from its folder on this
// machine (SmbTransport): nothing is kept of it, no validators go with it and the host is not asked about it.
class UpdateDownloader
{
public:
    // `time` paces the looks for a late file on a share and must outlive the downloader.
    UpdateDownloader(std::filesystem::path cacheFolder, UpdateDownloadSettings settings, utils::ITimeSource& time);
    UpdateDownloader(UpdateDownloader&&) noexcept;
    ~UpdateDownloader();

    // The body into memory, within the bound of its kind, gzip and deflate codings decoded within the same bound
    // (kTooLarge, and no body, when either exceeds it). With useValidators, a server that reports the file
    // unchanged gives kUnchanged and the kept copy as body; a fresh body replaces the kept copy.
    std::uint32_t fetch(std::string_view address, std::string& body, bool useValidators,
                        DownloadKind kind = DownloadKind::kVersionFile);
    // The body into a file, within the packages' bound. A destination that already holds part of the file is
    // continued when the server answers the range; a refused range starts over. A failure keeps what arrived, for
    // the next attempt.
    std::uint32_t fetchToFile(std::string_view address, const std::filesystem::path& destination);
    // fetchToFile again while a transfer is interrupted: a second attempt always, more while each attempt keeps
    // more of the file than the one before. With a store of partial downloads, a part an earlier run kept for the
    // address is continued, and what a failed download leaves is kept there for the next run.
    std::uint32_t fetchToFileWithRetry(std::string_view address, const std::filesystem::path& destination);
    // The store fetchToFileWithRetry keeps parts in between runs, and the time it dates them with; null: none.
    void keepPartsIn(PartialDownloadStore* store, std::int64_t now) noexcept
    {
        m_partials = store;
        m_now = now;
    }
    // Whether the host blocks the server of an address. It is asked once per server for the downloader's life,
    // by the server's first resolved address; a name that does not resolve is asked about every time.
    bool isServerBlocked(std::string_view address);
    // Drops the kept copy (and its validators) of an address, so that the next fetch downloads it again.
    void forget(std::string_view address);
    // Why the last fetch failed, in words naming the address, when it was one of a folder on this machine or a
    // share and failed with code; empty otherwise.
    std::string failureDetail(std::uint32_t code) const;

    const std::filesystem::path& cacheFolder() const noexcept { return m_cacheFolder; }
    std::uint64_t maxBytes() const noexcept { return m_settings.maxBytes; }
    std::uint64_t maxBytes(DownloadKind kind) const noexcept;

private:
    std::uint32_t fetchWithRetries(std::string_view address, const std::filesystem::path& destination);
    // isServerBlocked for the requests, or none when the host is not asked.
    std::function<bool(const std::string&)> blockedCheck();

    std::filesystem::path m_cacheFolder;
    UpdateDownloadSettings m_settings;
    bool m_proxyBypassed = false;
    PartialDownloadStore* m_partials = nullptr;
    std::int64_t m_now = 0;
    std::map<std::array<std::uint8_t, 16>, bool> m_addressAnswers;
    std::unique_ptr<SmbTransport> m_shareTransport;
    // The result of the last fetch of a "FILE:" address; 0 after a success or any other fetch.
    std::uint32_t m_shareResult = 0;
};

}  // namespace updater
