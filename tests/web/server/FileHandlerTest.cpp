#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "support/FileText.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/server/AsioServer.h"
#include "web/server/FileHandler.h"

namespace
{

namespace fs = std::filesystem;

using vqtest::writeFile;

std::string header(const web::HttpReply& reply, const std::string& name)
{
    const auto values = reply.getHeaderValues(name);
    return values.empty() ? std::string("<none>") : values.front();
}

class FileHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = dir.path() / "web";
        downloads = dir.path() / "downloads";
        writeFile(root / "index.html", "<index/>");
        writeFile(root / "errorOfHandlingUrl.html", "<error/>");
        writeFile(root / "app.js", "js");
        writeFile(root / "js" / "app.js", "fingerprinted js");
        writeFile(root / "assets" / "index.html", "<assets/>");
        writeFile(root / "LOGO.PNG", "png");
        writeFile(root / "module.wasm", "wasm");
        writeFile(root / "noext", "plain");
        writeFile(root / "big.txt", std::string(150000, 'b'));
        writeFile(dir.path() / "secret.txt", "secret");
        fs::create_directories(root / "folder");
        fs::create_directories(downloads);
        writeIni("[MimeTypes]\n .wasm = application/wasm \n.js=text/javascript\n");
    }

    void writeIni(const std::string& extra)
    {
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\nWebRoot=web\nDownloadsDir=downloads\n" << extra;
    }

    std::unique_ptr<web::FileHandler> makeHandler()
    {
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return std::make_unique<web::FileHandler>(log, *configuration);
    }

    web::HttpReply file(const web::FileHandler& handler, const std::string& path)
    {
        web::HttpRequest request;
        request.arguments = {{"PATH", path}};
        return handler.handleFile(request, {});
    }

    web::HttpReply download(const web::FileHandler& handler, const std::string& name, const std::string& file)
    {
        web::HttpRequest request;
        request.arguments = {{"PATH", name}, {"FILE", file}};
        return handler.handleDownload(request, {}, nullptr);
    }

    vqtest::TempDir dir;
    fs::path root;
    fs::path downloads;
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
};

TEST_F(FileHandlerTest, StaticPathsServeFilesOrTheStartPage)
{
    const auto handler = makeHandler();
    EXPECT_EQ(handler->webRoot(), fs::canonical(root));
    struct Case
    {
        std::string path;
        int status;
        std::string body;
        std::string cache;
        std::string type;
    };
    const std::vector<Case> cases = {
        {"", 200, "<index/>", "max-age=3600", "text/html"},
        {"assets/", 200, "<assets/>", "max-age=3600", "text/html"},
        {"app.js?v=3", 200, "js", "max-age=3600", "text/javascript"},
        {"js/app.abcdefgh.js", 200, "fingerprinted js", "max-age=2592000", "text/javascript"},
        {"js/app.abcdefghi.js", 200, "<index/>", "max-age=3600", "text/html"},
        {"settings/users", 200, "<index/>", "max-age=3600", "text/html"},
        {"folder", 200, "<index/>", "max-age=3600", "text/html"},
        {"LOGO.PNG", 200, "png", "max-age=3600", "text/plain"},
        {"module.wasm", 200, "wasm", "max-age=3600", "application/wasm"},
        {"noext", 200, "plain", "max-age=3600", "<none>"},
        {"a/../secret.txt", 400, "<error/>", "max-age=3600", "text/html"},
        {"file..txt", 400, "<error/>", "max-age=3600", "text/html"},
        {".", 200, "<index/>", "max-age=3600", "text/html"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const web::HttpReply reply = file(*handler, c.path);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.joinedContent(), c.body);
        EXPECT_EQ(header(reply, "Cache-Control"), c.cache);
        EXPECT_EQ(header(reply, "Content-Type"), c.type);
        EXPECT_EQ(header(reply, "Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(header(reply, "X-Frame-Options"), "DENY");
        EXPECT_EQ(header(reply, "Strict-Transport-Security"), "max-age=31536000; includeSubDomains");
    }
}

TEST_F(FileHandlerTest, LargeFilesComeInChunksWithTheHeadersInOrder)
{
    const auto handler = makeHandler();
    const web::HttpReply reply = file(*handler, "big.txt");
    ASSERT_EQ(reply.content.size(), 3u);
    EXPECT_EQ(reply.content[0].size(), 65536u);
    EXPECT_EQ(reply.content[2].size(), 150000u - 2 * 65536u);
    std::vector<std::string> names;
    for (const auto& [name, value] : reply.headers)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Length", "Cache-Control", "Content-Type", "X-Frame-Options",
                                               "Strict-Transport-Security"}));
    EXPECT_EQ(header(reply, "Content-Length"), "150000");
}

TEST_F(FileHandlerTest, MissingPagesGiveTheStock404)
{
    fs::remove(root / "index.html");
    fs::remove(root / "errorOfHandlingUrl.html");
    const auto handler = makeHandler();
    web::HttpReply reply = file(*handler, "nothing.html");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.joinedContent(), web::HttpReply::stockContent(404));
    EXPECT_TRUE(log.contains("FileHandler can't open file \"\"" + fs::canonical(root).string() + "/nothing.html\"\""));
    reply = file(*handler, "../x");
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(log.contains("FileHandler cannot find file (errorOfHandlingUrl.html)"));
}

TEST_F(FileHandlerTest, ADownloadIsServedOnceAsAnAttachment)
{
    const auto handler = makeHandler();
    writeFile(downloads / "0a1b-22", "zip bytes");
    web::HttpReply reply = download(*handler, "0a1b-22", "report.zip");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.joinedContent(), "zip bytes");
    EXPECT_EQ(header(reply, "Content-Disposition"), "attachment; filename=\"report.zip\"");
    EXPECT_EQ(header(reply, "Content-Type"), "application/zip");
    EXPECT_EQ(header(reply, "Cache-Control"), "<none>");
    EXPECT_FALSE(fs::exists(downloads / "0a1b-22"));

    reply = download(*handler, "0a1b-22", "report.zip");
    EXPECT_EQ(reply.status, 404);
    EXPECT_TRUE(log.contains("FileHandler can't open file \"\"" + (downloads / "0a1b-22").string() +
                             "\"\" during handling request for download. No such file or directory"));

    for (const std::string refused : {"x1y2", "../downloads", "ab/cd", ""})
    {
        SCOPED_TRACE(refused);
        reply = download(*handler, refused, "report.zip");
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.joinedContent(), "<error/>");
    }

    // The browser's name cannot break out of its header.
    writeFile(downloads / "abc", "data");
    reply = download(*handler, "ABC", "a\"b\r\nSet-Cookie: x=1\\.csv");
    EXPECT_EQ(reply.status, 404) << "names are exact on disk";
    reply = download(*handler, "abc", "a\"b\r\nSet-Cookie: x=1\\.csv");
    EXPECT_EQ(header(reply, "Content-Disposition"), "attachment; filename=\"a_b__Set-Cookie: x=1_.csv\"");
    EXPECT_EQ(header(reply, "Content-Type"), "text/csv");
}

TEST_F(FileHandlerTest, FilesOverTheConsoleListener)
{
    const auto handler = makeHandler();
    web::ListenerConfiguration c;
    c.threadCount = [] { return 1u; };
    web::AsioServer server(log, c, nullptr, vqtest::realTime(), "UnsecureFrontendServer");
    server.addRoute("GET", "/DOWNLOAD/(.*?)/(.*)", {"PATH", "FILE"},
                    [&](const web::HttpRequest& request, web::HttpRequestBodyView body,
                        std::shared_ptr<web::IConnection> connection) {
                        return handler->handleDownload(request, body, connection);
                    });
    server.addRoute("GET", "/(.*)", {"PATH"},
                    [&](const web::HttpRequest& request, web::HttpRequestBodyView body,
                        std::shared_ptr<web::IConnection>) { return handler->handleFile(request, body); });
    ASSERT_TRUE(server.start());
    writeFile(downloads / "dead-beef", "downloaded");

    auto reply = httptest::roundTrip(server.localPort(), "GET /app.js?v=3 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.body(), "js");
    reply = httptest::roundTrip(server.localPort(), "GET /DOWNLOAD/dead-beef/my%20file.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.body(), "downloaded");
    EXPECT_EQ(reply.header("Content-Disposition"), "attachment; filename=\"my file.txt\"");
    reply = httptest::roundTrip(server.localPort(), "GET /%2e%2e/secret.txt HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.status(), 400);
    EXPECT_EQ(reply.body(), "<error/>");
}

}  // namespace
