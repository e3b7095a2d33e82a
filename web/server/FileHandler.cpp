#include "web/server/FileHandler.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include <boost/algorithm/string/trim.hpp>
#include <boost/regex.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextEscaping.h"
#include "web/http/ErrorReplies.h"
#include "web/server/CredentialMasking.h"

namespace web
{

namespace
{

constexpr std::size_t kFileChunkSize = 65536;
constexpr std::uint64_t kShortCacheSeconds = 3600;
constexpr std::uint64_t kFingerprintCacheSeconds = 2592000;
constexpr std::uint64_t kStrictTransportSeconds = 31536000;
constexpr const char* kIndexPage = "index.html";
constexpr const char* kErrorPage = "errorOfHandlingUrl.html";
constexpr const char* kFallbackMimeType = "text/plain";

const std::vector<std::pair<std::string, std::string>>& defaultMimeTypes()
{
    static const std::vector<std::pair<std::string, std::string>> table = {
        {".css", "text/css"},
        {".gif", "image/gif"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".jpg", "image/jpeg"},
        {".js", "application/javascript"},
        {".png", "image/png"},
        {".pdf", "application/pdf"},
        {".woff", "application/font-woff"},
        {".woff2", "application/font-woff2"},
        {".ttf", "application/x-font-ttf"},
        {".eot", "application/vnd.ms-fontobject"},
        {".map", "application/json"},
        {".zip", "application/zip"},
        {".csv", "text/csv"},
        {".ico", "image/x-icon"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".txt", "text/plain"},
    };
    return table;
}

const boost::regex& staticPathWhitelist()
{
    static const boost::regex pattern(R"(^([a-z0-9_\-\./%]*).*$)", boost::regex::perl | boost::regex::icase);
    return pattern;
}

const boost::regex& downloadNamePattern()
{
    static const boost::regex pattern(R"(^[a-h0-9-]+$)", boost::regex::perl | boost::regex::icase);
    return pattern;
}

// A path as the log shows it: in double quotes, a quote or an ampersand escaped with an ampersand.
std::string quotedPath(const std::filesystem::path& path)
{
    std::string text = "\"";
    for (const char c : path.string())
    {
        if (c == '"' || c == '&')
            text.push_back('&');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

// The browser's file name goes into a quoted header value: line breaks, other control characters,
// quotes and backslashes would end or change the header, so they become "_".
std::string attachmentName(const std::string& name)
{
    std::string safe;
    safe.reserve(name.size());
    for (const char c : name)
    {
        const auto byte = static_cast<unsigned char>(c);
        safe.push_back(byte < 0x20 || byte == 0x7F || c == '"' || c == '\\' ? '_' : c);
    }
    return safe;
}

std::filesystem::path downloadsDirectoryOf(const utils::ConfigurationManager& configuration)
{
    const std::string configured = configuration.getPathAtPath("Server.DownloadsDir", std::string());
    if (!configured.empty())
        return configured;
    return configuration.appDataDirectory(true) / "downloads";
}

std::filesystem::path webRootOf(const utils::ConfigurationManager& configuration)
{
    const std::string configured = configuration.getPathAtPath("Server.WebRoot", std::string());
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return ".";
    const std::filesystem::path root = std::filesystem::canonical(current / configured, error);
    if (error || root.empty())
        return ".";
    return root;
}

}  // namespace

FileHandler::FileHandler(IReporting& reporting, const utils::ConfigurationManager& configuration)
    : m_reporting(reporting),
      m_webRoot(webRootOf(configuration)),
      m_downloadsDirectory(downloadsDirectoryOf(configuration))
{
    for (const auto& [extension, type] : defaultMimeTypes())
        m_mimeTypes.emplace(extension, type);
    for (auto [extension, type] : configuration.getSectionEntries("MimeTypes"))
        addMimeType(std::move(extension), std::move(type));
}

void FileHandler::addMimeType(std::string extension, std::string type)
{
    boost::algorithm::trim(extension);
    boost::algorithm::trim(type);
    m_mimeTypes[extension] = type;
}

std::string FileHandler::mimeTypeFor(const std::string& extension) const
{
    const auto found = m_mimeTypes.find(extension);
    if (found != m_mimeTypes.end())
        return found->second;
    m_reporting.debug("FileHandler can't match \"{}\" to mime type", extension);
    return kFallbackMimeType;
}

bool FileHandler::loadFile(HttpReply& reply, const std::filesystem::path& path, bool cacheHeaders) const
{
    // A folder opens for reading here but gives no bytes: only regular files count.
    const auto openRegular = [](std::ifstream& file, const std::filesystem::path& candidate) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error))
        {
            errno = error ? error.value() : ENOENT;
            return false;
        }
        file.open(candidate, std::ios::binary);
        return file.is_open();
    };

    std::ifstream file;
    bool longLived = false;
    if (!openRegular(file, path))
    {
        // Fingerprinted names ("app.abcdefgh.js") are served from the file without the fingerprint.
        const std::filesystem::path name = path.filename();
        const std::filesystem::path stem = name.stem();
        if (!name.extension().empty() && stem.extension().string().size() == 9)
        {
            const std::filesystem::path plain = path.parent_path() / (stem.stem().string() + name.extension().string());
            longLived = openRegular(file, plain);
        }
        if (!file.is_open())
            return false;
    }

    reply.content.clear();
    std::uint64_t total = 0;
    for (;;)
    {
        std::string chunk(kFileChunkSize, '\0');
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        if (got == 0)
            break;
        chunk.resize(got);
        total += got;
        reply.content.push_back(std::move(chunk));
        if (got < kFileChunkSize)
            break;
    }
    if (reply.content.empty())
        reply.content.emplace_back();
    reply.status = 200;
    reply.addHeader("Content-Length", total);
    if (cacheHeaders)
        reply.addHeader("Cache-Control",
                        "max-age=" + std::to_string(longLived ? kFingerprintCacheSeconds : kShortCacheSeconds));
    if (path.has_extension())
        reply.addHeader("Content-Type", mimeTypeFor(path.extension().string()));
    reply.addHeader("X-Frame-Options", "DENY");
    reply.addHeader("Strict-Transport-Security",
                    "max-age=" + std::to_string(kStrictTransportSeconds) + "; includeSubDomains");
    return true;
}

HttpReply FileHandler::pageReply(const std::string& name, int status) const
{
    HttpReply reply;
    if (loadFile(reply, m_webRoot / name, true))
    {
        reply.status = status;
        return reply;
    }
    m_reporting.error("FileHandler cannot find file ({})", name);
    return replyForErrorCode(utils::ErrorCode::NotFound);
}

HttpReply FileHandler::errorReply() const
{
    return pageReply(kErrorPage, 400);
}

HttpReply FileHandler::handleFile(const HttpRequest& request, HttpRequestBodyView) const
{
    std::string path;
    if (!request.getParameter(path, "PATH"))
    {
        m_reporting.error("Cannot get argument during handling request for file");
        return errorReply();
    }
    m_reporting.debug("Request for \"{}\"", utils::escapeForLog(path, kRequestLogExcerptBytes));

    boost::smatch allowed;
    const bool refused = (path.size() >= 2 && path.find("..") != std::string::npos) ||
                         !boost::regex_match(path, allowed, staticPathWhitelist());
    if (refused)
    {
        m_reporting.log(Info, "Not allowable char found in URL during handling file request. Path: {}",
                        utils::escapeForLog(path, kRequestLogExcerptBytes));
        return errorReply();
    }
    // Only the leading run of allowed characters counts: a query string and what follows it go.
    path = allowed[1].str();
    if (path.empty())
        path = "/";
    if (path.back() == '/')
        path += kIndexPage;

    std::string candidateText = m_webRoot.string();
    if (path.front() != '/' && (candidateText.empty() || candidateText.back() != '/'))
        candidateText.push_back('/');
    candidateText += path;
    const std::filesystem::path candidate(candidateText);

    HttpReply reply;
    if (!loadFile(reply, candidate, true) && !loadFile(reply, m_webRoot / kIndexPage, true))
    {
        m_reporting.log(Info, "FileHandler can't open file \"{}\"", quotedPath(candidate));
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    m_reporting.debug("Request for \"{}\" handled successfully", path);
    return reply;
}

HttpReply FileHandler::handleDownload(const HttpRequest& request, HttpRequestBodyView,
                                      std::shared_ptr<IConnection>) const
{
    std::string name;
    std::string file;
    if (!request.getParameter(name, "PATH") || !request.getParameter(file, "FILE"))
    {
        m_reporting.error("Cannot get argument during handling request for download");
        return errorReply();
    }
    if (!boost::regex_match(name, downloadNamePattern()))
    {
        m_reporting.log(Info, "Not allowable char found in URL during handling request for download. Path: {}",
                        utils::escapeForLog(name, kRequestLogExcerptBytes));
        return errorReply();
    }
    const std::filesystem::path onDisk = m_downloadsDirectory / name;
    HttpReply reply;
    errno = 0;
    if (!loadFile(reply, onDisk, false))
    {
        const int lastError = errno;
        if (lastError != 0)
            m_reporting.logErrorCodeFormatted(std::error_code(lastError, std::system_category()), Error,
                                              "FileHandler can't open file \"{}\" during handling request for download",
                                              quotedPath(onDisk));
        else
            m_reporting.error("FileHandler can't open file \"{}\" during handling request for download",
                              quotedPath(onDisk));
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    std::error_code ignored;
    std::filesystem::remove(onDisk, ignored);

    reply.addHeader("Content-Disposition", "attachment; filename=\"" + attachmentName(file) + "\"");
    const std::string extension = std::filesystem::path(file).extension().string();
    reply.addHeader("Content-Type", extension.empty() ? std::string(kFallbackMimeType) : mimeTypeFor(extension));
    m_reporting.debug("Request for \"{}\" handled successfully", name);
    return reply;
}

}  // namespace web
