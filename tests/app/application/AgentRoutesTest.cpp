// The agents' routes of a running server, used as an agent uses them: over TLS on the agents' listener, with
// the data in a real MariaDB.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/control/RulesEvaluationDataChangeHandler.h"
#include "app/application/Application.h"
#include "app/application/IInitialisationObserver.h"
#include "app/application/ServerAssembly.h"
#include "app/essentials/EssentialServerObjects.h"
#include "common/config/ConfigTestFiles.h"
#include "common/json/JsonValue.h"
#include "common/threads/StopEvent.h"
#include "common/utils/XorBase64.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "web/http/HttpReply.h"
#include "web/server/AsioServerBase.h"

namespace
{

using application::Application;
using configtest::TempDir;

// Runs the whole server inside the test process against a real MariaDB and checks what its
// listeners answer. The suite makes one certificate, each test gets its own folder, database and
// schema, and startServer() writes a configuration file, then creates and starts the application.
// The tests put rows in by SQL, behind the server's back, so some must tell the application to
// take in the new data before they send a request. Requests go out as raw HTTP text over a socket,
// and the replies are compared with literal JSON or with what the tables hold afterwards.
std::string commandOutput(const std::string& command)
{
    // pclose as the deleter waits for the command to end and drops its exit status, so a command
    // that fails shows only through its missing output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    return output;
}

// Holds one server and what it depends on. The constructor prepares the schema but starts nothing,
// so a test can first lay out files and then call startServer() with its own settings.
class AgentRoutesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A function-local static lives until the program ends, so the folder with the certificate
        // outlasts each test that reads it.
        static TempDir dataDir;
        ::setenv("VQ_DATA_DIR", dataDir.path().c_str(), 1);
        certificate = dataDir.path() / "listener.pfx";
        const std::string d = dataDir.path().string();
        // The second openssl command runs only if the first succeeded, and the output of both is
        // discarded, so a failure shows here as a non-zero status and nothing else. The first
        // makes a self-signed certificate with its key, the second packs the two into the PKCS#12
        // file under the password that startServer() writes into the configuration.
        ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/key.pem -out " + d +
                               "/cert.pem -days 2 -subj /CN=localhost >/dev/null 2>&1 && openssl pkcs12 -export"
                               " -inkey " +
                               d + "/key.pem -in " + d + "/cert.pem -out " + certificate.string() +
                               " -passout pass:listener-pw >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }

    // Set once for the suite and used by startServer() for both the web and the agents' listener.
    static inline std::filesystem::path certificate;

    // The locations are built from dir, which works because dir is declared before them: members
    // are initialised in the order of their declaration, not in that of this list.
    AgentRoutesTest() : database("agentroutes"), locations((dir / "data").string(), (dir / "VqServer").string())
    {
        vqtest::createShippedMySqlSchemaWithUpdate(database);
        // The seams hold plain addresses of fixture members, so these members have to outlive the
        // server objects that are given the seams.
        seams.environment = &environment;
        seams.locations = &locations;
    }

    ~AgentRoutesTest() override
    {
        // There is no application when the test never got as far as creating one, for example
        // after a failure earlier in startServer().
        if (application)
            application->stop(service::StopKind::Final);
        // The application was created from the shared objects, so it goes first. Both are gone
        // before the seams, the stop event and the database are destroyed as members.
        application.reset();
        objects.reset();
    }

    // The server with its three listeners over TLS; extra settings go into [Server], sections at the end.
    void startServer(const std::string& extra = "", const std::string& sections = "")
    {
        plainPort = vqtest::freeLocalPort();
        webPort = vqtest::freeLocalPort();
        const std::uint16_t web = webPort;
        agentsPort = vqtest::freeLocalPort();
        const auto& server = vqtest::MariaDbServer::fromEnvironment();
        const std::filesystem::path ini = dir / "VqServer.ini";
        // The extra text lands inside [Server] and is followed directly by the [Database] header,
        // so each of its lines must end with a newline. The sections text follows
        // [SlowStatementsMonitor] and so has to begin with a header of its own.
        configtest::writeFile(
            ini,
            "[Server]\nAppDataDir=" + (dir / "appdata").string() +
                "\nLoggingLevel=0\nqueueThreadCount=2\nConnectionTimeout=5\nPortForWeb=" + std::to_string(plainPort) +
                "\nPortForSecureWeb=" + std::to_string(web) + "\nPortForAgents=" + std::to_string(agentsPort) +
                "\nCertificateFileForWeb=" + certificate.string() +
                "\nCertificatePasswordForWeb=listener-pw\nCertificateFileForAgents=" + certificate.string() +
                "\nCertificatePasswordForAgents=listener-pw\n" + extra +
                "[Database]\nDBMS=mysql\n[Common]\nStatementsRoot=" + VQ_SOURCE_DIR +
                "/db/data/statements\n[MySql]\nServer=tcp://127.0.0.1:" + std::to_string(server.port) +
                "\nDatabase=" + database.name() + "\nUser=" + server.user + "\nPassword=" + server.password +
                "\n[SlowStatementsMonitor]\nEnabled=false\n" + sections);
        objects = std::make_shared<application::EssentialServerObjects>(false, ini, std::nullopt, 0, seams);
        applicationSeams.stopEvent = &stopEvent;
        auto created = application::createApplication(objects, {}, applicationSeams);
        ASSERT_EQ(created.status, application::Ok);
        // Taken over before the start, so that the destructor also stops an application whose
        // start failed.
        application = std::move(created.application);
        ASSERT_TRUE(application->start({}));
    }

    // The headers are spliced in just before Content-Length, so each one passed must end with its
    // own CRLF. The length is always sent, as 0 when there is no body. The closing true is what
    // the calls to the TLS ports pass and those to the plain port leave out.
    httptest::RawReply agent(const std::string& method, const std::string& path, const std::string& headers = "",
                             const std::string& body = "")
    {
        return httptest::roundTrip(agentsPort,
                                   method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                       headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                                   true);
    }

    // The body inflated by Python's zlib, as an agent written in another language would.
    std::string inflatedByPython(const std::string& compressed)
    {
        const std::filesystem::path file = dir / "compressed.bin";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before Python opens it.
        std::ofstream(file, std::ios::binary) << compressed;
        // zlib.decompress expects the zlib header and checksum by default. A bare deflate stream
        // makes it raise an error, which leaves the output empty and fails the caller's
        // comparison.
        return commandOutput("python3 -c \"import sys, zlib; sys.stdout.write(zlib.decompress(open('" + file.string() +
                             "', 'rb').read()).decode())\"");
    }

    // Declared first and therefore destroyed last, after whatever still uses files below it.
    TempDir dir;
    vqtest::MariaDbDatabase database;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    application::EssentialServerSeams seams;
    utils::StopEvent stopEvent;
    application::ApplicationSeams applicationSeams;
    std::shared_ptr<application::EssentialServerObjects> objects;
    std::unique_ptr<Application> application;
    // The ports are 0 until startServer() picks free ones; this one speaks plain HTTP, the other
    // two TLS.
    std::uint16_t plainPort = 0;
    std::uint16_t agentsPort = 0;
    std::uint16_t webPort = 0;
};

// Its double quotes have to be escaped in JSON, which the diff test checks, and it has no single
// quote, so it can stand inside an SQL literal as it is.
const std::string kXml = "<rule name=\"r\"><when/></rule>";

// The server writes a blank after each member name's colon; the expectations are written without.
std::string json(std::string text)
{
    // Each match is a closing quote and a colon. In {"id":7} the match is at 4, the blank goes in
    // at 6, and the search resumes at 7, behind it. The text must not have the blanks already, or
    // they would be doubled, and a value containing a quote followed by a colon would be changed
    // too.
    for (std::size_t at = text.find("\":"); at != std::string::npos; at = text.find("\":", at + 3))
        text.insert(at + 2, " ");
    return text;
}

TEST_F(AgentRoutesTest, AnAgentLearnsOfARuleChangeByItsPollAndFetchesTheCompressedDiff)
{
    startServer();
    database.query("INSERT INTO rules (id, family_id, name, xml, enabled, revision) VALUES (7, 7, 'r', '" + kXml +
                   "', 1, 12)");
    // The rule was inserted by SQL, so the server is told of the change here, before the agent
    // polls with version 3 and is to learn of 12.
    ASSERT_TRUE(application->rulesDataChanges()->rulesEvaluationDataChanged());

    const httptest::RawReply poll = agent(
        "POST", "/CONTROL/STATUS/pc1", "",
        R"({"rulesUpdate":{"rulesVersion":3,"exclusionsVersion":0,"moduleSafeFlagsVersion":0,"modulesTagsVersion":0}})");
    ASSERT_EQ(poll.status(), 200) << poll.bytes;
    // This text does not go through json(): the poll's answer is searched for the member without a
    // blank after the colon.
    EXPECT_NE(poll.body().find(R"("rulesVersion":12)"), std::string::npos) << poll.body();

    // Only an exact "deflate" line asks for zlib.
    const httptest::RawReply plain = agent("GET", "/CONTROL/RULES_DIFF/3", "Accept-Encoding: gzip, deflate\r\n");
    ASSERT_EQ(plain.status(), 200);
    EXPECT_FALSE(plain.header("Content-Encoding"));
    const std::string expected = json(R"({"lastVersion":12,"changed":[{"id":7,"familyId":7,"body":")" +
                                      std::string("<rule name=\\\"r\\\"><when/></rule>") +
                                      R"(","enabled":true,"usersActions":null,"diagnosticTask":null}]})");
    EXPECT_EQ(plain.body(), expected);

    const httptest::RawReply compressed = agent("GET", "/CONTROL/RULES_DIFF/3", "Accept-Encoding: deflate\r\n");
    ASSERT_EQ(compressed.status(), 200);
    EXPECT_EQ(compressed.header("Content-Encoding").value_or(""), "deflate");
    EXPECT_EQ(compressed.header("Content-Type").value_or(""), "application/json");
    // The length given is that of the body before compression, the same text that the plain
    // request received.
    EXPECT_EQ(compressed.header("VQ-Uncompressed-Length").value_or(""), std::to_string(expected.size()));
    EXPECT_EQ(inflatedByPython(compressed.body()), expected);

    // The scrambled body reads back as the XML; the version already held gets nothing.
    const httptest::RawReply scrambled = agent("GET", "/CONTROL/RULES_DIFF/3", "VQ-Xml-Encoding: base64-with-xor\r\n");
    EXPECT_EQ(scrambled.header("VQ-Xml-Encoding").value_or(""), "base64-with-xor");
    // Written with the blank after the colon, as the diff's body has it.
    const std::string prefix = R"("body": ")";
    const std::size_t at = scrambled.body().find(prefix);
    ASSERT_NE(at, std::string::npos) << scrambled.body();
    const std::size_t start = at + prefix.size();
    // The value runs from behind its opening quote to the next quote. Base64 text contains neither
    // quotes nor backslashes, so that next quote is the closing one.
    const std::string encoded = scrambled.body().substr(start, scrambled.body().find('"', start) - start);
    // The encoded text comes without base64 padding, and the decoder has to accept it that way.
    EXPECT_EQ(encoded.find('='), std::string::npos);
    EXPECT_EQ(utils::xorBase64Decode(encoded), kXml);
    // Version 40 is beyond the rule's revision 12. The answer repeats the agent's own number with
    // an empty list, and still names the encoding although there was no text to scramble.
    const httptest::RawReply none = agent("GET", "/CONTROL/RULES_DIFF/40", "VQ-Xml-Encoding: base64-with-xor\r\n");
    EXPECT_EQ(none.body(), json(R"({"lastVersion":40,"changed":[]})"));
    EXPECT_EQ(none.header("VQ-Xml-Encoding").value_or(""), "base64-with-xor");
}

TEST_F(AgentRoutesTest, TheComputersOwnRoutesLeaveOutWhatDoesNotApplyToIt)
{
    // The rules below are stored with users_actions 5; under this setting the replies are expected
    // to carry 1.
    startServer("DetectOnlyMode=true\n");
    // Registers the computer, so that targets can name it.
    ASSERT_EQ(agent("GET", "/CONTROL/RULES_DIFF/0/pc1").status(), 200);
    const std::string computer = database.query("SELECT id FROM clients_groups WHERE name = 'pc1'");
    ASSERT_FALSE(computer.empty());
    // The query's answer ends each row with a newline, so the id is what stands before the first
    // one: "17\n" gives "17".
    const std::string pc1 = computer.substr(0, computer.find('\n'));
    database.query("INSERT INTO rules (id, family_id, name, xml, enabled, revision, users_actions) VALUES "
                   "(1, 1, 'mine', 'A', 1, 1, 5), (2, 2, 'other', 'B', 1, 2, 5)");
    database.query("INSERT INTO exclusions (id, xml, enabled, version) VALUES (3, 'E1', 1, 1), (4, 'E2', 1, 1), "
                   "(5, 'E3', 1, 1)");
    // Exclusion 3 belongs to the rule families 1 and 2, exclusion 4 to family 2 alone, and
    // exclusion 5 to none.
    database.query("INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (3, 1), (3, 2), (4, 2)");
    // Type 5 rows target the rules and type 6 rows the exclusions. Rule 1 targets pc1 and rule 2
    // another group, so family 2 does not apply to pc1. All three exclusions target pc1, so
    // whatever they lose in its reply they lose through their families.
    database.query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (5, 1, " + pc1 +
                   "), (5, 2, 999999), (6, 3, " + pc1 + "), (6, 4, " + pc1 + "), (6, 5, " + pc1 + ")");
    // Both modules have the same safeFlag, so a difference in the "safe" of the reply can come
    // only from their targets.
    database.query("INSERT INTO modules (moduleId, sha1, safeFlag, safeFlagVersion) VALUES "
                   "(10, UNHEX('00112233445566778899AABBCCDDEEFF00112233'), 2, 4), "
                   "(11, UNHEX('FF112233445566778899AABBCCDDEEFF00112233'), 2, 6)");
    database.query("INSERT INTO object_targets (object_type, object_id, group_id) VALUES (0, 10, " + pc1 +
                   "), (0, 11, 999999)");
    // The targets were written by SQL as well, so they are reloaded before the replies that depend
    // on them.
    ASSERT_TRUE(application->ruleTargets()->reload());

    // Rule 2 does not apply to pc1 but stays in the list with a null body, and its revision still
    // counts towards lastVersion.
    EXPECT_EQ(agent("GET", "/CONTROL/RULES_DIFF/0/pc1").body(),
              json(R"({"lastVersion":2,"changed":[{"id":1,"familyId":1,"body":"A","enabled":true,"usersActions":1,)"
                   R"("diagnosticTask":null},{"id":2,"familyId":2,"body":null,"enabled":true,"usersActions":1,)"
                   R"("diagnosticTask":null}]})"));
    // Without the computer every exclusion keeps its body and families; with it, families that do not apply go,
    // and an exclusion left without one loses its body.
    EXPECT_EQ(agent("GET", "/CONTROL/EXCLUSIONS/0").body(),
              json(R"({"lastVersion":1,"changed":[{"id":3,"body":"E1","enabled":true,"ruleFamilyIds":[1,2]},)"
                   R"({"id":4,"body":"E2","enabled":true,"ruleFamilyIds":[2]},)"
                   R"({"id":5,"body":"E3","enabled":true,"ruleFamilyIds":[]}]})"));
    EXPECT_EQ(agent("GET", "/CONTROL/EXCLUSIONS/0/pc1").body(),
              json(R"({"lastVersion":1,"changed":[{"id":3,"body":"E1","enabled":true,"ruleFamilyIds":[1]},)"
                   R"({"id":4,"body":null,"enabled":true,"ruleFamilyIds":[]},)"
                   R"({"id":5,"body":null,"enabled":true,"ruleFamilyIds":[]}]})"));

    // Module 11 is listed as not safe for pc1, with its targets given in full, rather than left
    // out. The last version is the higher of 4 and 6.
    const std::string flags = agent("GET", "/CONTROL/MODULE_SAFE_FLAGS/0/pc1").body();
    EXPECT_EQ(flags, json(R"({"lastVersion":6,"changed":[{"sha1":"00112233445566778899AABBCCDDEEFF00112233",)"
                          R"("sha256":null,"safe":true,"targets":[)" +
                          pc1 +
                          R"(]},{"sha1":"FF112233445566778899AABBCCDDEEFF00112233","sha256":null,"safe":false,)"
                          R"("targets":[999999]}]})"));
    // An agent that already holds version 6 gets an empty list with lastVersion 0, unlike the
    // rules' diff, which repeats the agent's number.
    EXPECT_EQ(agent("GET", "/CONTROL/MODULE_SAFE_FLAGS/6").body(), json(R"({"lastVersion":0,"changed":[]})"));
    // Scrambling is for rule texts only.
    EXPECT_FALSE(
        agent("GET", "/CONTROL/MODULE_SAFE_FLAGS/6", "VQ-Xml-Encoding: base64-with-xor\r\n").header("VQ-Xml-Encoding"));
}

TEST_F(AgentRoutesTest, ModuleTagChangesComeGroupedByModule)
{
    startServer();
    database.query("INSERT INTO modules (moduleId, sha256) VALUES (10, UNHEX(REPEAT('AB', 32)))");
    database.query("INSERT INTO tags (id, name) VALUES (1, 'alpha'), (2, 'beta'), (3, 'gamma')");
    // Only alpha has a localized text, so beta is expected with null.
    database.query("INSERT INTO tags_localization (tag_id, language, text) VALUES (1, 0, 'Alpha')");
    // For an agent holding version 2, revisions 3 and 5 of module 10 are news: alpha added and
    // beta removed. The row with revision 4 belongs to an object of another type, and gamma's
    // revision 1 is already held. That makes lastVersion 5.
    database.query("INSERT INTO object_tags (tag_id, object_id, object_type, removed, revision) VALUES "
                   "(1, 10, 0, 0, 3), (2, 10, 0, 1, 5), (1, 10, 5, 0, 4), (3, 10, 0, 0, 1)");
    const httptest::RawReply reply = agent("GET", "/CONTROL/MODULES_TAGS/2", "Accept-Encoding: deflate\r\n");
    ASSERT_EQ(reply.status(), 200);
    std::string sha256;
    // 32 times AB is the 64 hex digits of the 32 bytes that REPEAT stored above.
    for (int i = 0; i < 32; ++i)
        sha256 += "AB";
    // Tags of other objects than modules are no module tags; changes the agent holds are not sent again.
    EXPECT_EQ(inflatedByPython(reply.body()),
              json(R"({"lastVersion":5,"changed":[{"sha1":null,"sha256":")" + sha256 +
                   R"(","changedTags":[{"tag":"alpha","removed":false,"localized":"Alpha"},)"
                   R"({"tag":"beta","removed":true,"localized":null}]}]})"));
    EXPECT_NE(agent("GET", "/CONTROL/MODULES_TAGS/5").body().find(R"("changed": [])"), std::string::npos);
}

TEST_F(AgentRoutesTest, BadArgumentsAreRefusedBeforeTheDatabaseIsAsked)
{
    startServer();
    struct Case
    {
        std::string path;
        int status;
        // Whether the 400 comes with a body; the loop expects an empty one otherwise.
        bool stockPage;
    };
    // 2147483647 is the largest signed 32-bit number and is accepted as a version, while one more
    // is refused. The twenty-digit number does not fit 64 bits either.
    const std::vector<Case> cases = {
        {"/CONTROL/RULES_DIFF/2147483648", 400, false},
        {"/CONTROL/EXCLUSIONS/99999999999999999999", 400, false},
        // A key with neither name nor UUID is checked before the version.
        {"/CONTROL/RULES_DIFF/2147483648/:", 400, true},
        {"/CONTROL/MODULE_SAFE_FLAGS/1/:", 400, true},
        {"/CONTROL/RULES_DIFF/2147483647", 200, false},
    };
    for (const Case& c : cases)
    {
        const httptest::RawReply reply = agent("GET", c.path);
        EXPECT_EQ(reply.status(), c.status) << c.path;
        if (c.status == 400)
        {
            EXPECT_EQ(reply.body().empty(), !c.stockPage) << c.path << ": " << reply.body();
        }
    }
    // A version that is not a number is answered as not found, where one that is out of range is a
    // bad request.
    EXPECT_EQ(agent("GET", "/CONTROL/RULES_DIFF/abc").status(), 404);
}

TEST_F(AgentRoutesTest, ErrorReportsAreStoredUnderTheReportingComputer)
{
    startServer();
    // The key is a name and a UUID joined by a colon. Nothing registered pc7 beforehand, so the
    // join below finds its name only if the report itself brought the computer into the table.
    EXPECT_EQ(agent("PUT", "/DIAGNOSTIC/ERRORS/pc7:6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f", "", "disk full").status(),
              200);
    EXPECT_EQ(database.query("SELECT c.name, e.message FROM client_errors e JOIN clients_groups c ON c.id = "
                             "e.client_id"),
              "pc7\tdisk full\n");
    EXPECT_EQ(agent("PUT", "/DIAGNOSTIC/ERRORS/:", "", "lost").status(), 400);
    // The count is still 1: the report whose key names no computer was refused and left no row.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM client_errors"), "1\n");
}

}  // namespace

namespace
{

TEST_F(AgentRoutesTest, AgentsWithAnOlderConfigurationReceiveTheRemoteConfiguration)
{
    // The first two sections are what the agents are to receive. The settings section holds the
    // filter, a pattern anchored to the end of the path, and computers that match it get the same
    // members with empty values.
    startServer("", "[RepunetConnection]\nHost=cloud.example\n[RemoteClientConfiguration]\nLevel=3\nHost=local\n"
                    "[RemoteClientConfigurationSettings]\nFilter=/PC-BLANK$\n");
    // The timestamp is inserted as raw JSON, so callers bring their own quotes and can also send a
    // bare number, as the unreadable case does.
    const auto poll = [this](const std::string& computer, const std::string& timestamp) {
        return agent("POST", "/CONTROL/STATUS/" + computer, "", R"({"confTimestamp":)" + timestamp + "}");
    };
    const httptest::RawReply old = poll("pc1", R"("2001-02-03 04:05:06")");
    ASSERT_EQ(old.status(), 200) << old.bytes;
    // Each setting becomes one flat member named by its section and key, with its value as a
    // string, so Level=3 arrives as "3".
    const std::string full =
        json(R"({"remoteConf":{"RepunetConnection.Host":"cloud.example",)"
             R"("RemoteClientConfiguration.Level":"3","RemoteClientConfiguration.Host":"local"}})");
    EXPECT_EQ(old.body(), full);
    // A T between date and time is read just like a blank.
    EXPECT_EQ(poll("pc1", R"("2001-02-03T04:05:06")").body(), full);
    // The filter searches the computer's group path, ignoring case.
    EXPECT_EQ(poll("pc-blank", R"("2001-02-03 04:05:06")").body(),
              json(R"({"remoteConf":{"RepunetConnection.Host":"",)"
                   R"("RemoteClientConfiguration.Level":"","RemoteClientConfiguration.Host":""}})"));

    const httptest::RawReply unreadable = poll("pc1", "12");
    EXPECT_EQ(unreadable.status(), 400);
    // An agent that reports no configuration time takes none, and the jobs behind this one still reach it.
    const httptest::RawReply silent =
        agent("POST", "/CONTROL/STATUS/pc1", "", R"({"rulesUpdate":{"modulesTagsVersion":424242}})");
    EXPECT_EQ(silent.status(), 200) << silent.bytes;
    EXPECT_NE(silent.body().find("rulesUpdate"), std::string::npos) << silent.bytes;
    // An agent that is up to date gets nothing from this job: its poll waits until its time-out.
    const httptest::RawReply current = poll("pc1", R"("2999-01-01 00:00:00")");
    EXPECT_EQ(current.body().find("remoteConf"), std::string::npos) << current.bytes;
}

}  // namespace

namespace
{

TEST_F(AgentRoutesTest, ThePlainListenerSendsBrowsersToHttpsAndTakesAgentsPingsAndErrors)
{
    startServer("PublicHostname=server.example\n");
    // The head is the request line and the headers without the last CRLF, which is added here. The
    // length sent is always 0, so a request with a body has to be written out separately, as the
    // report below is.
    const auto plain = [this](const std::string& head) {
        return httptest::roundTrip(plainPort, head + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    };
    const std::string secure = ":" + std::to_string(webPort);
    // The port in the Host header is replaced by that of the secure listener, while the host name,
    // path and query are kept.
    EXPECT_EQ(plain("GET /FRONTEND/x?y=1 HTTP/1.1\r\nHost: console.example:80").header("Location").value_or(""),
              "https://console.example" + secure + "/FRONTEND/x?y=1");
    // An IPv6 address in the Host header gives the name the server is known by.
    const httptest::RawReply ipv6 = plain("GET /index.html HTTP/1.1\r\nHost: [::1]:80");
    EXPECT_EQ(ipv6.status(), 301);
    EXPECT_EQ(ipv6.header("Location").value_or(""), "https://server.example" + secure + "/index.html");
    // A POST is not redirected, even on a path below the one a GET is redirected from.
    EXPECT_EQ(plain("POST /FRONTEND/x HTTP/1.1\r\nHost: console.example").status(), 404);

    EXPECT_EQ(plain("PUT /AUTOUPDATE/PINGS/pc1 HTTP/1.1\r\nHost: a").status(), 200);
    const std::string report = "PUT /DIAGNOSTIC/ERRORS/pc2 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
                               "Content-Length: 4\r\n\r\noops";
    EXPECT_EQ(httptest::roundTrip(plainPort, report).status(), 200);
    // The single row also shows that the ping before it stored no error.
    EXPECT_EQ(database.query("SELECT message FROM client_errors"), "oops\n");
}

TEST_F(AgentRoutesTest, TelemetryNeedsABodyAndOnTheAgentsRouteAComputer)
{
    startServer();
    EXPECT_EQ(agent("PUT", "/TELEMETRY/pc1").status(), 500);
    // A lone colon is a key with neither name nor UUID, so this body arrives without a computer.
    EXPECT_EQ(agent("PUT", "/TELEMETRY/:", "", "{}").status(), 500);
    // The telemetry client takes objects only.
    EXPECT_EQ(agent("PUT", "/TELEMETRY/pc1", "", "[1]").status(), 500);
    const httptest::RawReply accepted = agent("PUT", "/TELEMETRY/pc1", "", "{}");
    EXPECT_EQ(accepted.status(), 200) << accepted.bytes;
    EXPECT_EQ(accepted.body(), web::HttpReply::stockContent(200));
    // The console's route, on the web listener, names no computer in its path, but an empty body
    // fails there too.
    const httptest::RawReply empty = httptest::roundTrip(
        webPort, "PUT /FRONTEND/TELEMETRY HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true);
    EXPECT_EQ(empty.status(), 500);
}

TEST_F(AgentRoutesTest, AFinishedDownloadIsHandedToTheConsoleOnce)
{
    const std::filesystem::path downloads = dir / "downloads";
    std::filesystem::create_directories(downloads);
    const std::string uuid = "6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f";
    // The file is stored under the bare UUID. The name report.zip exists only in the request's
    // path, from where it has to reach the Content-Disposition header.
    std::ofstream(downloads / uuid, std::ios::binary) << "PK-archive";
    startServer("DownloadsDir=" + downloads.string() + "\n");
    const auto get = [this](const std::string& path) {
        return httptest::roundTrip(
            webPort, "GET " + path + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true);
    };
    const httptest::RawReply archive = get("/DOWNLOAD/" + uuid + "/report.zip");
    ASSERT_EQ(archive.status(), 200) << archive.bytes;
    EXPECT_EQ(archive.body(), "PK-archive");
    EXPECT_NE(archive.header("Content-Disposition").value_or("").find("report.zip"), std::string::npos);
    // The same request finds nothing the second time, since the first one used the download up.
    EXPECT_EQ(get("/DOWNLOAD/" + uuid + "/report.zip").status(), 404);
}

}  // namespace
