/*
 * Runs the standby server on a real TLS port and checks it from outside with curl. The fixture
 * makes a self-signed certificate with openssl and writes the page; each test then writes an ini
 * file with a password of its choice and starts the server from it. The right password leads to a
 * listening server that serves the page until it is stopped, the wrong one to a logged failure and
 * port 0.
 */
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "app/application/DummyApplication.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "support/RecordingReporter.h"

namespace
{

using application::DummyApplication;

// Output of a shell command; the test's peers are the openssl and curl programs.
std::string run(const std::string& command)
{
    // Only standard output is returned; the exit status is dropped, so a failing command shows up
    // through what it printed or left undone.
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), n);
    return output;
}

class DummyApplicationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static, so the directory outlives the suite and the environment variable keeps naming an
        // existing path.
        static configtest::TempDir dataDir;
        ::setenv("VQ_DATA_DIR", dataDir.path().c_str(), 1);
    }

    // `locations` is built from `dir`, which therefore has to be declared before it.
    DummyApplicationTest() : locations((dir / "data").string(), (dir / "VqServer").string())
    {
        std::filesystem::create_directories(dir / "web");
        configtest::writeFile(dir / "web" / "sqlError.html", "<html>database unreachable</html>");
        const std::string d = dir.path().string();
        run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/key.pem -out " + d +
            "/cert.pem -days 2 -subj /CN=localhost 2>/dev/null && openssl pkcs12 -export -inkey " + d +
            "/key.pem -in " + d + "/cert.pem -out " + d + "/web.pfx -passout pass:standby-secret 2>/dev/null");
    }

    std::unique_ptr<DummyApplication> startServer(const std::string& password)
    {
        // Port 0 lets the system pick a free port, which the tests read back through `port()`.
        configtest::writeFile(dir / "VqServer.ini",
                              "[Server]\nPortForSecureWeb=0\nCertificateFileForWeb=" + (dir / "web.pfx").string() +
                                  "\nCertificatePasswordForWeb=" + password + "\nWebRoot=" + (dir / "web").string() +
                                  "\n");
        // Kept in the fixture because the server is built on a reference to it; the test's local
        // server is destroyed first.
        manager = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), dir / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server, nullptr,
                                                                std::nullopt, &environment, &locations);
        return std::make_unique<DummyApplication>(reporter, *manager, "sqlError.html");
    }

    // "<status> <body>" of one request made by curl.
    std::string request(std::uint16_t port, const std::string& method, const std::string& path)
    {
        // Without this, a request that gets no answer would return the page left by the previous
        // one.
        std::filesystem::remove(dir / "body");
        // The body goes to a file, so the output holds just the status code. `-k` accepts the
        // self-signed certificate.
        const std::string status = run("curl -sk --max-time 20 -X " + method + " -o " + (dir / "body").string() +
                                       " -w '%{http_code}' https://127.0.0.1:" + std::to_string(port) + path);
        return status + " " + configtest::readFile(dir / "body");
    }

    configtest::TempDir dir;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    vqtest::RecordingReporter reporter;
    std::unique_ptr<utils::ConfigurationManager> manager;
};

TEST_F(DummyApplicationTest, EveryGetAndPostGetsThePage)
{
    auto server = startServer("standby-secret");
    ASSERT_NE(server->port(), 0) << (reporter.lines().empty() ? "" : reporter.lines().back().second);

    const std::string page = "200 <html>database unreachable</html>";
    EXPECT_EQ(request(server->port(), "GET", "/"), page);
    EXPECT_EQ(request(server->port(), "GET", "/api/v1/users?x=1"), page);
    EXPECT_EQ(request(server->port(), "POST", "/api/v1/login"), page);
    // Other methods find no route.
    EXPECT_EQ(request(server->port(), "DELETE", "/api/v1/users").substr(0, 3), "404");

    // Saved before the stop, since `port()` gives 0 afterwards.
    const std::uint16_t port = server->port();
    server->stop();
    EXPECT_EQ(server->port(), 0);
    // curl prints 000 when it received no HTTP response, here because nothing listens any more.
    EXPECT_EQ(request(port, "GET", "/").substr(0, 3), "000");
}

TEST_F(DummyApplicationTest, UnusableCertificateIsLoggedAndTheObjectStays)
{
    // The certificate file was exported with "standby-secret", so this password cannot open it.
    auto server = startServer("wrong-password");
    EXPECT_EQ(server->port(), 0);
    EXPECT_TRUE(reporter.contains("Cannot start dummy server"));
    EXPECT_FALSE(reporter.contains("wrong-password"));
    server->stop();
}

}  // namespace
