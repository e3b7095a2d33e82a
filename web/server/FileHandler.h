#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace web
{

// Serves the web console's static files from the web root and the one-time downloads the server keeps
// for the console. Read-only after construction, so any number of worker threads call it at once.
class FileHandler
{
public:
    // Reads Server.WebRoot, Server.DownloadsDir and the section MimeTypes.
    FileHandler(IReporting& reporting, const utils::ConfigurationManager& configuration);

    // The route argument "PATH": a file below the web root; a path that names no file gets the console's
    // start page, index.html.
    HttpReply handleFile(const HttpRequest& request, HttpRequestBodyView body) const;
    // The route arguments "PATH" (the download's name in the downloads folder) and "FILE" (the name offered
    // to the browser). The file is deleted once it is loaded, so a download can be fetched once.
    HttpReply handleDownload(const HttpRequest& request, HttpRequestBodyView body,
                             std::shared_ptr<IConnection> connection) const;

    // Fills the reply with the file's bytes and headers; false when it cannot be opened.
    bool loadFile(HttpReply& reply, const std::filesystem::path& path, bool cacheHeaders) const;
    // The type of an extension (with its "."), compared exactly; "text/plain" when unknown.
    std::string mimeTypeFor(const std::string& extension) const;
    // The named page of the web root with the status; the stock 404 reply when it is missing.
    HttpReply pageReply(const std::string& name, int status) const;
    HttpReply errorReply() const;

    const std::filesystem::path& webRoot() const { return m_webRoot; }
    const std::filesystem::path& downloadsDirectory() const { return m_downloadsDirectory; }

private:
    void addMimeType(std::string extension, std::string type);

    IReporting& m_reporting;
    std::filesystem::path m_webRoot;
    std::filesystem::path m_downloadsDirectory;
    std::unordered_map<std::string, std::string> m_mimeTypes;
};

}  // namespace web
