#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <gtest/gtest.h>

#include "agents/control/AgentCertificateGuard.h"
#include "common/utils/TextConversion.h"
#include "support/FakeGroupsManager.h"
#include "support/FakeTimeSource.h"
#include "support/FakeTreeNode.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/http/HttpReply.h"
#include "web/server/AsioServerSecure.h"

// Named, not anonymous: the unity build puts this file beside others with helpers of the same names.
namespace agent_certificate_guard
{

constexpr const char* kUuidA = "6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f";
constexpr const char* kUuidB = "11111111-2222-3333-4444-555555555555";
constexpr const char* kUuidUnknown = "99999999-8888-7777-6666-555555555555";
constexpr const char* kUuidOfGroup = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

// Runs a command line through the shell; its exit code, and its standard output in output.
int run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen(("(" + command + ") 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void mustRun(const std::string& command)
{
    std::string output;
    if (run(command, output) != 0)
        throw std::runtime_error("failed: " + command);
}

// The server's PKCS#12 file, an agent authority (its certificate alone in its folder, as an operator keeps
// it) and client certificates it issued, all made by the openssl tool.
struct AgentPki
{
    explicit AgentPki(const std::filesystem::path& folder) : dir(folder.string())
    {
        std::filesystem::create_directories(folder / "ca");
        const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
        mustRun("cd '" + dir + "' && openssl req -x509 " + ec +
                " -keyout server.key -out server.pem -subj /CN=localhost"
                " && openssl pkcs12 -export -inkey server.key -in server.pem -out server.p12 -passout pass:secret");
        mustRun("cd '" + dir + "' && openssl req -x509 " + ec +
                " -keyout ca.key -out ca/ca.pem -subj /CN=AgentCA"
                " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
        // A stranger: the same name, signed by nobody the server trusts.
        mustRun("cd '" + dir + "' && openssl req -x509 " + ec +
                " -keyout stranger.key -out stranger.pem"
                " -subj /CN=pc-a -addext subjectAltName=DNS:pc-a");
    }

    // A client certificate of the authority with that subject and, when given, those alternative names.
    std::string issue(const std::string& file, const std::string& subject, const std::string& altNames) const
    {
        const std::string ext = file + ".ext";
        mustRun("cd '" + dir + "' && printf '" + (altNames.empty() ? "" : "subjectAltName=" + altNames + "\\n") +
                "extendedKeyUsage=clientAuth\\n' > " + ext +
                " && openssl req -new -newkey ec -pkeyopt "
                "ec_paramgen_curve:prime256v1 -nodes -keyout " +
                file + ".key -out " + file + ".csr -subj '" + subject + "' && openssl x509 -req -in " + file +
                ".csr -CA ca/ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                "-extfile " +
                ext + " -out " + file + ".pem");
        return file;
    }

    std::string dir;
};

// A computer of the groups tree (the shared fake node is a group).
class AgentComputer : public vqtest::FakeTreeNode
{
public:
    using FakeTreeNode::FakeTreeNode;
    bool isGroup() const override { return false; }
};

class GroupsByUuid : public vqtest::FakeGroupsManager
{
public:
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) override
    {
        for (const auto& [id, node] : nodes)
            if (node->getKey().uuid == uuid)
                return node;
        return nullptr;
    }
};

boost::uuids::uuid uuidOf(const char* text)
{
    return boost::uuids::string_generator()(text);
}

class AgentCertificateGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        groups.nodes[1] = std::make_shared<AgentComputer>(1, da::NodeInfo(u"PC-A", uuidOf(kUuidA)));
        groups.nodes[2] = std::make_shared<AgentComputer>(2, da::NodeInfo(u"pc-b", uuidOf(kUuidB)));
        groups.nodes[3] = std::make_shared<vqtest::FakeTreeNode>(3, da::NodeInfo(u"pc-a", uuidOf(kUuidOfGroup)));

        web::SecureListenerConfiguration c;
        c.threadCount = [] { return 2u; };
        c.connectionTimeout = 20;
        c.certificate = utils::ConfiguredFile::namedFile(utils::toWide(pki.dir + "/server.p12"), u"/");
        c.certificatePassword = "secret";
        c.clientCaStorePath = pki.dir + "/ca";
        server = std::make_unique<web::AsioServerSecure>(log, c, nullptr, vqtest::realTime(), "DataServer");
        server->setRequestGuard(std::make_shared<control_channel::AgentCertificateGuard>(log, groups, time));
        const auto ok = [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
            return web::HttpReply(200, "served");
        };
        // The shapes of the agents' routes: computer in the path, none at all, and the live terminal's socket.
        server->addRoute("PUT", "/AUTOUPDATE/PINGS/(.+)", {"MACHINE"}, ok);
        server->addRoute("POST", "/CONTROL/STATUS/(.+)", {"MACHINE"}, ok);
        server->addRoute("PUT", "/DOWNLOAD/FILE/(.+)/(.+)", {"MACHINE", "UUID"}, ok);
        server->addRoute("GET", "/CONTROL/RULES_DIFF/(\\d+)", {"VERSION"}, ok);
        server->addWebSocketRoute(
            "/AGENTSHELLWEBSOCKET/(.+)", {"MACHINE"},
            [](const web::HttpRequest&, const std::shared_ptr<web::SslStream>&) -> web::WebSocketRouteResult {
                return web::HttpReply(200, "served");
            });
        ASSERT_TRUE(server->start());
    }

    // The status curl saw: "000" when the TLS handshake failed.
    std::string status(const std::string& method, const std::string& path, const std::optional<std::string>& identity,
                       const std::string& extra = "")
    {
        std::string command = "curl -sS -k --http1.1 --max-time 20 -o /dev/null -w '%{http_code}' -X " + method;
        if (identity)
            command += " --cert '" + pki.dir + "/" + *identity + ".pem' --key '" + pki.dir + "/" + *identity + ".key'";
        if (method == "PUT" || method == "POST")
            command += " --data-binary body";
        command += " " + extra + " 'https://127.0.0.1:" + std::to_string(server->localPort()) + path + "'";
        std::string output;
        run(command, output);
        return output;
    }

    std::size_t refusalLines() const
    {
        std::size_t count = 0;
        for (const auto& [level, line] : log.lines())
            if (level == Error && line.rfind("Agent request from 127.0.0.1 refused (403)", 0) == 0)
                ++count;
        return count;
    }

    vqtest::TempDir dir{"vq-agent-cert"};
    AgentPki pki{dir.path()};
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time;
    GroupsByUuid groups;
    std::unique_ptr<web::AsioServerSecure> server;
};

TEST_F(AgentCertificateGuardTest, ACertificateSpeaksForItsOwnComputerOnEveryRoute)
{
    pki.issue("pc-a", "/CN=pc-a", "DNS:pc-a");
    // The common name counts only without DNS alternative names.
    pki.issue("cn-only", "/CN=pc-b", "");
    pki.issue("alt-wins", "/CN=pc-b", "DNS:pc-a");
    pki.issue("wildcard", "/CN=*", "DNS:*");

    const std::string ws = "-H 'Connection: Upgrade' -H 'Upgrade: websocket' -H 'Sec-WebSocket-Version: 13' "
                           "-H 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=='";
    struct Case
    {
        const char* identity;
        const char* method;
        std::string path;
        std::string extra;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pc-a", "POST", "/CONTROL/STATUS/pc-a", "", "200"},
        {"pc-a", "POST", "/CONTROL/STATUS/PC-A", "", "200"},
        {"pc-a", "PUT", "/AUTOUPDATE/PINGS/pc-a", "", "200"},
        {"pc-a", "POST", "/CONTROL/STATUS/pc-b", "", "403"},
        {"pc-a", "PUT", "/AUTOUPDATE/PINGS/pc-b", "", "403"},
        {"pc-a", "PUT", std::string("/DOWNLOAD/FILE/pc-b/") + kUuidB, "", "403"},
        {"pc-a", "GET", "/AGENTSHELLWEBSOCKET/pc-a", ws, "200"},
        {"pc-a", "GET", "/AGENTSHELLWEBSOCKET/pc-b", ws, "403"},
        // The computer's UUID is its identity: a name the certificate holds cannot carry another's UUID.
        {"pc-a", "POST", std::string("/CONTROL/STATUS/pc-a:") + kUuidA, "", "200"},
        {"pc-a", "POST", std::string("/CONTROL/STATUS/pc-a:") + kUuidB, "", "403"},
        {"pc-a", "POST", std::string("/CONTROL/STATUS/pc-a:") + kUuidOfGroup, "", "403"},
        {"pc-a", "POST", std::string("/CONTROL/STATUS/:") + kUuidA, "", "200"},
        {"pc-a", "POST", std::string("/CONTROL/STATUS/:") + kUuidB, "", "403"},
        // A new computer is registered under the name its certificate vouched for; a UUID alone cannot be.
        {"pc-a", "POST", std::string("/CONTROL/STATUS/pc-a:") + kUuidUnknown, "", "200"},
        {"pc-a", "POST", std::string("/CONTROL/STATUS/:") + kUuidUnknown, "", "403"},
        // A route without a computer needs the certificate only, unless a header names one.
        {"pc-a", "GET", "/CONTROL/RULES_DIFF/3", "", "200"},
        {"pc-a", "GET", "/CONTROL/RULES_DIFF/3", "-H 'MACHINE: pc-b'", "403"},
        {"pc-a", "GET", "/CONTROL/RULES_DIFF/3", "-H 'MACHINE: pc-a'", "200"},
        {"cn-only", "POST", "/CONTROL/STATUS/pc-b", "", "200"},
        {"cn-only", "POST", "/CONTROL/STATUS/pc-a", "", "403"},
        {"alt-wins", "POST", "/CONTROL/STATUS/pc-a", "", "200"},
        {"alt-wins", "POST", "/CONTROL/STATUS/pc-b", "", "403"},
        // Names are taken as written: "*" is a computer called so, never every computer.
        {"wildcard", "POST", "/CONTROL/STATUS/pc-a", "", "403"},
        // No certificate, or one of an authority the server does not trust: no handshake.
        {nullptr, "POST", "/CONTROL/STATUS/pc-a", "", "000"},
        {"stranger", "POST", "/CONTROL/STATUS/pc-a", "", "000"},
    };
    for (const Case& c : cases)
    {
        const std::optional<std::string> identity = c.identity ? std::optional<std::string>(c.identity) : std::nullopt;
        EXPECT_EQ(status(c.method, c.path, identity, c.extra), c.expected)
            << (c.identity ? c.identity : "no certificate") << " " << c.method << " " << c.path << " " << c.extra;
    }
}

TEST_F(AgentCertificateGuardTest, RefusalsAreLoggedAtMostOnceAMinuteWithTheCountHeldBack)
{
    pki.issue("pc-a", "/CN=pc-a", "DNS:pc-a");
    EXPECT_EQ(status("POST", "/CONTROL/STATUS/pc-b", "pc-a"), "403");
    ASSERT_EQ(refusalLines(), 1u);
    EXPECT_TRUE(log.contains("Agent request from 127.0.0.1 refused (403) for computer \"pc-b\": the certificate is not "
                             "issued for that computer; the certificate names \"pc-a\" (0 more refused since the last "
                             "report)"))
        << log.lines().back().second;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(status("PUT", "/AUTOUPDATE/PINGS/pc-c", "pc-a"), "403");
    EXPECT_EQ(refusalLines(), 1u);

    time.advanceSteady(std::chrono::minutes(1));
    EXPECT_EQ(status("POST", "/CONTROL/STATUS/pc-d", "pc-a"), "403");
    EXPECT_EQ(refusalLines(), 2u);
    EXPECT_TRUE(log.contains("for computer \"pc-d\": the certificate is not issued for that computer; the certificate "
                             "names \"pc-a\" (3 more refused since the last report)"));
}

}  // namespace agent_certificate_guard
