// The public API's slow calls on the running server: logged and kept in slow_requests as the settings of its
// configuration file say, which the server rereads while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "support/Eventually.h"
#include "support/HttpTestPeer.h"
#include "tests/app/publicapi/PublicApiEndToEndFixture.h"

namespace
{

class PublicApiSlowRequestsEndToEnd : public publicapie2e::PublicApiEndToEndFixture
{
protected:
    // The server resolves its relative paths (its statements, schema and modules) against its configuration
    // file's folder: that folder shows what lies beside the program.
    PublicApiSlowRequestsEndToEnd()
    {
        std::filesystem::create_directories(settingsFile().parent_path());
        const std::filesystem::path program(VQ_SERVER_EXE);
        for (const auto& entry : std::filesystem::directory_iterator(program.parent_path()))
            if (entry.path().filename() != program.filename())
                std::filesystem::create_symlink(entry.path(), settingsFile().parent_path() / entry.path().filename());
        extraArguments = {"--config", settingsFile().string()};
    }

    std::filesystem::path settingsFile() const { return dir.path() / "configuration" / "vqserver.ini"; }

    // The configuration file with these settings of the reporter; the server looks at it every second, and
    // takes a file whose time is later than the one it read.
    void writeSettings(const std::string& reporter)
    {
        std::ofstream(settingsFile()) << "[Server]\nSyncConfigurationInterval=1s\n[SlowRequestReporter]\n" << reporter;
        std::filesystem::last_write_time(settingsFile(), std::filesystem::file_time_type::clock::now() +
                                                             std::chrono::seconds(++m_edits));
    }

    // One call over TLS as a script sends it; a token, when given, as the bearer of "Authorization".
    httptest::RawReply call(const std::string& method, const std::string& path, const std::string& body = "",
                            const std::string& token = "") const
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: edr.example\r\nConnection: close\r\n", method, path);
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(consolePort, request, true);
    }

    std::string login() const
    {
        const auto reply =
            call("POST", "/API/V1/AUTHENTICATE", R"({"username": "alice", "password": "alice-password"})");
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        return reply.header("X-Security-Token").value_or("");
    }

    std::string slowRequests(const std::string& columns, const std::string& condition = "1") const
    {
        return data.query("SELECT " + columns + " FROM slow_requests WHERE " + condition + " ORDER BY id");
    }

private:
    int m_edits = 0;
};

TEST_F(PublicApiSlowRequestsEndToEnd, SlowCallsAreLoggedAndKeptAsTheSettingsSayWhileTheServerRuns)
{
    writeSettings("Enabled=false\nTimeout=0\n");
    ASSERT_TRUE(startServer());
    const std::string token = login();
    ASSERT_FALSE(token.empty());

    // Switched off, however long a call takes.
    const auto first = call("GET", "/API/V1/DETECTIONS", "", token);
    ASSERT_EQ(first.status(), 200) << first.bytes;
    EXPECT_EQ(slowRequests("COUNT(*)"), "0\n");

    // Switched on without a restart: any call now takes longer than nothing. The row is stored before the
    // reply goes out.
    writeSettings("Enabled=true\nTimeout=0\n");
    ASSERT_TRUE(vqtest::eventually(
        [&] {
            EXPECT_EQ(call("GET", "/API/V1/DETECTIONS", "", token).status(), 200);
            return slowRequests("COUNT(*)") != "0\n";
        },
        std::chrono::seconds(30)))
        << server->output();
    EXPECT_EQ(slowRequests("request, HEX(user_uuid), status, reply, request_body",
                           "id = (SELECT MIN(id) FROM slow_requests)"),
              "GET /API/V1/DETECTIONS\t11111111222233334444555555555555\t200\t" + first.body() + "\t\n");
    EXPECT_TRUE(vqtest::eventually(
        [&] { return server->output().find("Slow request for GET /API/V1/DETECTIONS (") != std::string::npos; },
        std::chrono::seconds(10)))
        << server->output();

    // A token in the body is the caller's credential: the stored body keeps it masked. The login is not timed.
    const auto computers = call("GET", "/API/V1/COMPUTERS", R"({"bearer": ")" + token + R"("})");
    EXPECT_EQ(computers.status(), 200) << computers.bytes;
    EXPECT_EQ(slowRequests("request_body", "request = 'GET /API/V1/COMPUTERS'"), "{\"bearer\": \"********\"}\n");
    EXPECT_FALSE(login().empty());
    EXPECT_EQ(slowRequests("COUNT(*)", "request LIKE '%AUTHENTICATE%'"), "0\n");
    EXPECT_EQ(slowRequests("COUNT(*)", "request_body LIKE CONCAT('%', '" + token.substr(0, 20) + "', '%')"), "0\n");

    // Without the table the store fails: logged, and the caller's reply is the one it would have had.
    data.query("DROP TABLE slow_requests");
    const auto unstored = call("GET", "/API/V1/DETECTIONS", "", token);
    EXPECT_EQ(unstored.status(), 200);
    EXPECT_EQ(unstored.body(), first.body());
    EXPECT_TRUE(vqtest::eventually(
        [&] {
            return server->output().find("Unable to insert slow request for GET /API/V1/DETECTIONS") !=
                   std::string::npos;
        },
        std::chrono::seconds(10)))
        << server->output();
    EXPECT_EQ(server->output().find("alice-password"), std::string::npos);
}

}  // namespace
