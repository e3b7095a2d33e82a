#include "modules/updater/UpdateDownloader.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "corelib/runtime/HttpTransport.h"
#include "corelib/runtime/Sockets.h"
#include "modules/updater/BoundedInflate.h"
#include "modules/updater/PartialDownloadStore.h"
#include "modules/updater/SmbTransport.h"
#include "modules/updater/UpdateUrl.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::string_view kValidatorsSuffix = ".validators";
// A bound beside the progress rule, for a server that sends one byte before every break.
constexpr int kMaxDownloadAttempts = 64;

struct Validators
{
    std::string etag;
    std::string lastModified;
};

std::filesystem::path validatorsPath(const std::filesystem::path& copy)
{
    std::filesystem::path path = copy;
    path += std::string(kValidatorsSuffix);
    return path;
}

bool readWhole(const std::filesystem::path& path, std::string& bytes, std::uint64_t limit)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > limit)
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return in.read(bytes.data(), static_cast<std::streamsize>(size)) || size == 0;
}

bool writeWhole(const std::filesystem::path& path, std::string_view bytes)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush())
            return false;
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

// Header values came from a server: a line break would let them add headers of their own.
bool headerSafe(const std::string& value, std::size_t limit = 128)
{
    return value.find_first_of("\r\n") == std::string::npos && value.size() <= limit;
}

Validators readValidators(const std::filesystem::path& copy)
{
    Validators validators;
    std::error_code error;
    if (copy.empty() || !std::filesystem::is_regular_file(copy, error))
        return validators;
    std::ifstream in(validatorsPath(copy));
    std::getline(in, validators.etag);
    std::getline(in, validators.lastModified);
    if (!headerSafe(validators.etag) || !headerSafe(validators.lastModified))
        return {};
    return validators;
}

void storeValidators(const std::filesystem::path& copy, const corelib::TransportReplyInfo& info)
{
    std::error_code error;
    if (info.etag.empty() && info.lastModified.empty())
    {
        std::filesystem::remove(validatorsPath(copy), error);
        return;
    }
    writeWhole(validatorsPath(copy), info.etag + "\n" + info.lastModified + "\n");
}

std::uint32_t openFailure(int code, const corelib::TransportReplyInfo& info)
{
    switch (code)
    {
    case corelib::kTransportNotModified:
        return download::kUnchanged;
    case corelib::kTransportResolveFailed:
    case corelib::kTransportConnectFailed:
    case corelib::kTransportProxyResolveFailed:
    case corelib::kTransportProxyConnectFailed:
    case corelib::kTransportRedirectRefused:
        return download::kUnreachable;
    case corelib::kTransportTruncated:
    case corelib::kTransportReceiveFailed:
        return download::kInterrupted;
    default:
        break;
    }
    if (info.status == 401)
        return download::kAccessDenied;
    return info.status == 404 || info.status == 410 ? download::kNoSuchFile : download::kFailed;
}

// One request; sink receives the body and answers false to stop (the body was too large or could not be kept).
using BodySink = std::function<std::uint32_t(const char*, std::size_t)>;

// Whether the host blocks the server of an address; empty: none is.
using BlockedCheck = std::function<bool(const std::string& address)>;

// Host name and port of an http(s) address, the port from the scheme when none is given.
bool splitHost(const UpdateUrl& url, std::string& host, std::uint32_t& port)
{
    host = url.host;
    port = url.protocol == protocol::kHttps ? 443 : 80;
    if (const std::size_t colon = url.host.rfind(':');
        colon != std::string::npos && url.host.find(']', colon) == std::string::npos)
    {
        host = url.host.substr(0, colon);
        const std::string digits = url.host.substr(colon + 1);
        char* end = nullptr;
        const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
        if (digits.empty() || *end != '\0' || value == 0 || value > 65535)
            return false;
        port = static_cast<std::uint32_t>(value);
    }
    return true;
}

// refused tells that the request ended at a redirect the host blocks.
std::uint32_t requestOnce(const UpdateDownloadSettings& settings, std::string_view address, std::string headers,
                          corelib::TransportReplyInfo& info, const BodySink& sink, int method, bool& opened,
                          const BlockedCheck& blocked, bool& refused)
{
    opened = false;
    refused = false;
    if (!settings.userAgent.empty() && headerSafe(settings.userAgent, 511))
        headers += "User-Agent: " + settings.userAgent + "\r\n";
    if (!settings.spreadControl.empty() && headerSafe(settings.spreadControl, 512))
        headers += "Korvan-Spread-Control: " + settings.spreadControl + "\r\n";
    if (method == corelib::kTransportHead)
        headers += "Pragma: no-cache\r\nCache-Control: no-cache, no-store\r\n";
    UpdateUrl url;
    if (!parseUrl(address, url) || (url.protocol != protocol::kHttp && url.protocol != protocol::kHttps))
        return download::kBadAddress;
    const bool https = url.protocol == protocol::kHttps;
    if (!https && !settings.allowPlainHttp)
        return download::kPlainHttpRefused;

    corelib::TransportTarget target;
    target.https = https;
    target.allowPlainHttp = settings.allowPlainHttp;
    target.verifier = settings.verifier;
    target.proxyHost = settings.proxyHost;
    target.proxyPort = settings.proxyPort;
    if (!splitHost(url, target.host, target.port))
        return download::kBadAddress;
    // A redirect goes to its target only when the host does not block that server.
    if (blocked)
        target.redirectAllowed = [&blocked, &refused](bool secure, const std::string& host, std::uint32_t port,
                                                      const std::string& path) {
            const bool allowed = !blocked((secure ? "https://" : "http://") + host + ":" + std::to_string(port) + path);
            refused = refused || !allowed;
            return allowed;
        };
    target.path = (url.path.empty() ? std::string("/") : url.path) + url.fileName;

    corelib::TransportCredentials credentials;
    credentials.proxyUser = settings.proxyUser;
    credentials.proxyPassword = settings.proxyPassword;
    // A password to an update server never travels in clear.
    if (https)
    {
        credentials.user = settings.serverUser;
        credentials.password = settings.serverPassword;
    }

    corelib::TransportRequestHandle* handle = nullptr;
    const int code = corelib::transportOpenRequest(method, target, credentials, {}, &handle, headers,
                                                   settings.timeoutSeconds, &info);
    if (code != 0)
    {
        corelib::transportCloseRequest(handle);
        return openFailure(code, info);
    }
    opened = true;
    std::vector<char> buffer(64 * 1024);
    std::uint32_t result = 0;
    for (;;)
    {
        std::size_t received = 0;
        const int read = corelib::transportReadResponse(handle, buffer.data(), buffer.size(), &received);
        if (read == corelib::kTransportEndOfData)
            break;
        if (read != 0)
        {
            result = download::kInterrupted;
            break;
        }
        result = sink(buffer.data(), received);
        if (result != 0)
            break;
        if (settings.progress && received > 0)
            settings.progress(url.fileName, received);
    }
    corelib::transportCloseRequest(handle);
    return result;
}

// One request, through the proxy unless the run has bypassed it. With the direct fallback, a proxy that cannot
// be reached is bypassed for the rest of the run, and one that fails the request has it repeated once directly.
// A server the host blocks is not contacted, neither through the proxy nor directly.
std::uint32_t request(const UpdateDownloadSettings& settings, bool& proxyBypassed, std::string_view address,
                      const std::string& headers, corelib::TransportReplyInfo& info, const BodySink& sink,
                      const BlockedCheck& blocked, int method = corelib::kTransportGet)
{
    if (blocked && blocked(std::string(address)))
        return download::kUnreachable;
    bool opened = false;
    bool refused = false;
    if (settings.proxyHost.empty() || !proxyBypassed)
    {
        const std::uint32_t result =
            requestOnce(settings, address, headers, info, sink, method, opened, blocked, refused);
        const bool fallBack = !refused && !settings.proxyHost.empty() && settings.proxyDirectFallback && !opened &&
                              (result == download::kUnreachable || result == download::kFailed);
        if (!fallBack)
            return result;
        proxyBypassed = result == download::kUnreachable;
    }
    UpdateDownloadSettings direct = settings;
    direct.proxyHost.clear();
    direct.proxyPort = 0;
    info = corelib::TransportReplyInfo{};
    return requestOnce(direct, address, headers, info, sink, method, opened, blocked, refused);
}

// Whether a partial reply holds the part that was asked for: "bytes <first>-<last>/<total or *>" beginning at
// first, with last not before it and, when the total is given, inside it.
bool rangeAsAsked(const std::string& contentRange, std::uint64_t first)
{
    unsigned long long from = 0;
    unsigned long long to = 0;
    char total[24] = {};
    int consumed = 0;
    if (std::sscanf(contentRange.c_str(), "bytes %llu-%llu/%23[0-9*]%n", &from, &to, total, &consumed) != 3 ||
        static_cast<std::size_t>(consumed) != contentRange.size())
        return false;
    if (from != first || to < from)
        return false;
    if (std::string_view(total) == "*")
        return true;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(total, &end, 10);
    return *end == '\0' && to < size;
}
std::string fileNameOf(std::string_view address)
{
    UpdateUrl url;
    return parseUrl(address, url) ? url.fileName : std::string();
}

// A file in a folder on this machine, or on a share.
bool isFolderAddress(std::string_view address)
{
    UpdateUrl url;
    return parseUrl(address, url) && url.protocol == protocol::kFile;
}

SmbTransport::Options shareOptionsOf(const UpdateDownloadSettings& settings)
{
    SmbTransport::Options options;
    options.maxBytes = settings.maxBytes;
    options.wait = settings.sourceWait;
    options.progress = settings.progress;
    return options;
}
}  // namespace

UpdateDownloader::UpdateDownloader(std::filesystem::path cacheFolder, UpdateDownloadSettings settings,
                                   utils::ITimeSource& time)
    : m_cacheFolder(std::move(cacheFolder)),
      m_settings(std::move(settings)),
      m_shareTransport(std::make_unique<SmbTransport>(shareOptionsOf(m_settings), time))
{
}

UpdateDownloader::UpdateDownloader(UpdateDownloader&&) noexcept = default;
UpdateDownloader::~UpdateDownloader() = default;

std::uint64_t UpdateDownloader::maxBytes(DownloadKind kind) const noexcept
{
    switch (kind)
    {
    case DownloadKind::kVersionFile:
        return m_settings.maxVersionFileBytes;
    case DownloadKind::kSignatureFile:
        return m_settings.maxSignatureFileBytes;
    case DownloadKind::kPackage:
    default:
        return m_settings.maxBytes;
    }
}

std::uint32_t UpdateDownloader::fetch(std::string_view address, std::string& body, bool useValidators,
                                      DownloadKind kind)
{
    body.clear();
    m_shareResult = 0;
    const std::uint64_t limit = maxBytes(kind);
    if (isFolderAddress(address))
    {
        m_shareResult = m_shareTransport->copyFile(address, body, limit);
        return m_shareResult;
    }
    const std::filesystem::path copy = localPathForUrl(m_cacheFolder, address, {});
    const Validators validators = useValidators ? readValidators(copy) : Validators{};
    // Whole files only: a coded body cannot be continued by range.
    std::string headers = "Accept-Encoding: gzip, deflate\r\n";
    if (!validators.etag.empty())
        headers += "If-None-Match: " + validators.etag + "\r\n";
    if (!validators.lastModified.empty())
        headers += "If-Modified-Since: " + validators.lastModified + "\r\n";

    corelib::TransportReplyInfo info;
    std::uint32_t result = request(
        m_settings, m_proxyBypassed, address, headers, info,
        [&](const char* data, std::size_t size) {
            if (body.size() + size > limit)
                return download::kTooLarge;
            body.append(data, size);
            return std::uint32_t{0};
        },
        blockedCheck());
    if (result == download::kUnchanged)
    {
        // Only a request that carried validators can be answered "unchanged"; the kept copy is the body then.
        if ((validators.etag.empty() && validators.lastModified.empty()) || !readWhole(copy, body, limit))
        {
            body.clear();
            return download::kFailed;
        }
        return download::kUnchanged;
    }
    if (result != 0)
    {
        body.clear();
        return result;
    }
    const std::string& coding = info.contentEncoding;
    if (!coding.empty() && !boost::algorithm::iequals(coding, "identity"))
    {
        const bool gzip = boost::algorithm::iequals(coding, "gzip") || boost::algorithm::iequals(coding, "x-gzip");
        if (!gzip && !boost::algorithm::iequals(coding, "deflate"))
        {
            body.clear();
            return download::kFailed;
        }
        std::string decoded;
        const InflateResult inflated = inflateBounded(body, gzip, limit, decoded);
        body.clear();
        if (inflated != InflateResult::kDone)
            return inflated == InflateResult::kTooLarge ? download::kTooLarge : download::kFailed;
        body = std::move(decoded);
    }
    if (useValidators && !copy.empty())
    {
        if (!writeWhole(copy, body))
            return download::kWriteFailed;
        storeValidators(copy, info);
    }
    return 0;
}

std::uint32_t UpdateDownloader::fetchToFile(std::string_view address, const std::filesystem::path& destination)
{
    m_shareResult = 0;
    if (isFolderAddress(address))
    {
        m_shareResult = m_shareTransport->copyFile(address, destination);
        return m_shareResult;
    }
    std::error_code error;
    std::uintmax_t kept =
        std::filesystem::is_regular_file(destination, error) ? std::filesystem::file_size(destination, error) : 0;
    if (error)
        kept = 0;
    std::filesystem::create_directories(destination.parent_path(), error);

    // The head first: a missing file or one larger than a download may be costs no body, and a kept part that
    // is not shorter than the file cannot be its beginning.
    corelib::TransportReplyInfo head;
    const std::uint32_t headResult = request(
        m_settings, m_proxyBypassed, address, std::string(), head,
        [](const char*, std::size_t) { return std::uint32_t{0}; }, blockedCheck(), corelib::kTransportHead);
    // A server that does not know HEAD is asked with the GET alone.
    if (headResult != 0 && head.status != 405 && head.status != 501)
        return headResult;
    if (headResult == 0 && head.contentLength >= 0)
    {
        if (static_cast<std::uint64_t>(head.contentLength) > m_settings.maxBytes)
            return download::kTooLarge;
        if (kept >= static_cast<std::uint64_t>(head.contentLength))
        {
            std::filesystem::remove(destination, error);
            kept = 0;
        }
    }

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const std::string headers = kept > 0 ? "Range: bytes=" + std::to_string(kept) + "-\r\n" : std::string();
        corelib::TransportReplyInfo info;
        std::ofstream out;
        std::uint64_t written = 0;
        bool opened = false;
        bool wrongRange = false;
        const auto partAsAsked = [&] {
            wrongRange = info.status == 206 && (kept == 0 || !rangeAsAsked(info.contentRange, kept));
            return !wrongRange;
        };
        const std::uint32_t result = request(
            m_settings, m_proxyBypassed, address, headers, info,
            [&](const char* data, std::size_t size) {
                if (!opened)
                {
                    // A part other than the one asked for would be written in the wrong place.
                    if (!partAsAsked())
                        return download::kFailed;
                    // A server that ignores the range sends the whole file.
                    const bool append = info.status == 206;
                    written = append ? kept : 0;
                    if (append && m_settings.progress)
                        m_settings.progress(fileNameOf(address), kept);
                    out.open(destination, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
                    opened = true;
                }
                if (!out)
                    return download::kCannotCreate;
                if (written + size > m_settings.maxBytes)
                    return download::kTooLarge;
                if (!out.write(data, static_cast<std::streamsize>(size)))
                    return download::kWriteFailed;
                written += size;
                return std::uint32_t{0};
            },
            blockedCheck());
        // An empty body: an empty file, or, after a range request, the kept part was already all of it.
        if (result == 0 && !opened && partAsAsked() && info.status != 206)
        {
            out.open(destination, std::ios::binary | std::ios::trunc);
            if (!out)
                return download::kCannotCreate;
        }
        if (out.is_open() && !out.flush())
            return download::kWriteFailed;
        if (wrongRange)
        {
            // The kept part is given up rather than joined to bytes from elsewhere in the file; the whole file
            // is asked for once more.
            std::filesystem::remove(destination, error);
            if (kept == 0)
                return download::kFailed;
            kept = 0;
            continue;
        }
        if (result == download::kFailed && info.status == 416 && kept > 0)
        {
            // The kept part does not fit the file on the server any more.
            std::filesystem::remove(destination, error);
            kept = 0;
            continue;
        }
        return result;
    }
    return download::kFailed;
}

std::uint32_t UpdateDownloader::fetchToFileWithRetry(std::string_view address, const std::filesystem::path& destination)
{
    // A copy from a folder is whole or nothing: there is no part of it to keep.
    if (m_partials == nullptr || isFolderAddress(address))
        return fetchWithRetries(address, destination);
    std::error_code error;
    if (const std::optional<std::filesystem::path> kept = m_partials->find(address);
        kept && !std::filesystem::exists(std::filesystem::symlink_status(destination, error)))
    {
        std::filesystem::create_directories(destination.parent_path(), error);
        std::filesystem::copy_file(*kept, destination, error);
    }
    const std::uint32_t result = fetchWithRetries(address, destination);
    // A whole file needs its part no more; what a failure left goes on from there next time.
    if (result == 0 || !m_partials->keep(address, destination, m_now))
        m_partials->drop(address);
    return result;
}

std::uint32_t UpdateDownloader::fetchWithRetries(std::string_view address, const std::filesystem::path& destination)
{
    const auto keptSize = [&] {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(destination, error);
        return error ? std::uintmax_t{0} : size;
    };
    std::uint32_t result = 0;
    for (int attempt = 1;; ++attempt)
    {
        const std::uintmax_t before = keptSize();
        result = fetchToFile(address, destination);
        if (result != download::kInterrupted)
            return result;
        // A transfer that keeps breaking off without progress is given up after the second attempt.
        if (attempt >= 2 && keptSize() <= before)
            return result;
        // Each attempt that continues needs progress, so a file of bounded size ends the loop.
        if (attempt >= kMaxDownloadAttempts)
            return result;
    }
}

std::function<bool(const std::string&)> UpdateDownloader::blockedCheck()
{
    if (!m_settings.serverBlocked)
        return {};
    return [this](const std::string& address) { return isServerBlocked(address); };
}

bool UpdateDownloader::isServerBlocked(std::string_view address)
{
    if (!m_settings.serverBlocked)
        return false;
    UpdateUrl url;
    std::string host;
    std::uint32_t port = 0;
    std::vector<ServerAddress> addresses;
    if (parseUrl(address, url) && splitHost(url, host, port) && !host.empty())
    {
        // An IPv6 literal is resolved without its brackets.
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        const std::u16string name = korvan_modules_framework::utf8ToUtf16(host);
        corelib::SocketAddress* resolved =
            corelib::sockResolve(name.c_str(), static_cast<int>(port), corelib::kResolveStream);
        for (const corelib::SocketAddress* entry = resolved; entry != nullptr; entry = entry->next)
        {
            ServerAddress one;
            if (entry->family == AF_INET && entry->length >= sizeof(sockaddr_in))
            {
                sockaddr_in ipv4{};
                std::memcpy(&ipv4, entry->address, sizeof ipv4);
                one.family = 2;
                one.length = 4;
                std::memcpy(one.address, &ipv4.sin_addr, 4);
            }
            else if (entry->family == AF_INET6 && entry->length >= sizeof(sockaddr_in6))
            {
                sockaddr_in6 ipv6{};
                std::memcpy(&ipv6, entry->address, sizeof ipv6);
                one.family = 23;
                one.length = 16;
                std::memcpy(one.address, &ipv6.sin6_addr, 16);
            }
            else
                continue;
            addresses.push_back(one);
        }
        corelib::sockAddressListFree(resolved);
    }
    std::array<std::uint8_t, 16> first{};
    if (!addresses.empty())
    {
        std::copy_n(addresses.front().address, first.size(), first.begin());
        if (const auto known = m_addressAnswers.find(first); known != m_addressAnswers.end())
            return known->second;
    }
    const ServerAddressList list{addresses.size(), addresses.data()};
    ServerBlockedQuery query;
    query.addresses = addresses.empty() ? nullptr : &list;
    const std::u16string text = korvan_modules_framework::utf8ToUtf16(address);
    std::copy_n(text.begin(), std::min(text.size(), std::size(query.address) - 1), query.address);
    bool blocked = true;
    try
    {
        blocked = m_settings.serverBlocked(query);
    }
    catch (...)
    {
        // A host that cannot answer has not cleared the server.
    }
    if (!addresses.empty())
        m_addressAnswers[first] = blocked;
    return blocked;
}

std::string UpdateDownloader::failureDetail(std::uint32_t code) const
{
    return m_shareResult != 0 && m_shareResult == code ? m_shareTransport->lastFailure() : std::string();
}

void UpdateDownloader::forget(std::string_view address)
{
    const std::filesystem::path copy = localPathForUrl(m_cacheFolder, address, {});
    if (copy.empty())
        return;
    std::error_code error;
    std::filesystem::remove(copy, error);
    std::filesystem::remove(validatorsPath(copy), error);
}

}  // namespace updater
