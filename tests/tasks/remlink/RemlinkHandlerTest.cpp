/*
 * Exercises tasks::RemlinkHandler by letting it start real child processes and then checking what
 * they were given and what the handler did with their output. A test writes an INI file, may
 * describe the program's behaviour in behaviour.json, and only then builds the handler, because
 * its constructor already launches the relay when the settings enable it. The runs leave numbered
 * JSON records under data/runs, which the fixture reads back as arguments and environments.
 * Credentials, replies and log lines stay in memory. Since relay runs proceed in parallel with the
 * test, their effects are awaited with eventually().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ProductIdentity.h"
#include "support/Eventually.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tasks/remlink/RemlinkHandler.h"
#include "tasks/remlink/RemlinkProcess.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

namespace
{

using vqtest::eventually;

// The runs of this script leave the records that recordedRuns() reads, so tests that look at
// arguments or environments name it as the program. VQ_SOURCE_DIR must expand to a string literal,
// because the path is joined to it by literal concatenation.
const std::string kFake = VQ_SOURCE_DIR "/tests/tasks/remlink/data/fake_remlink.py";
const std::string kStandIn = VQ_SOURCE_DIR "/scripts/remlink-standin";
constexpr const char* kFunctionUri = "https://fn.example/api";
constexpr const char* kFunctionKey = "function-key-0123";
constexpr const char* kRelaySecret = "relay-secret-4567";

// Holds one user and secret pair for each kind and ignores the role, so what a test writes as
// Server is found under any role. Each method takes the mutex, so calls from different threads
// can't interleave.
class MemoryCredentials : public utils::CredentialsStore
{
public:
    bool read(utils::CredentialKind kind, std::string& user, std::string& secret, Role) override
    {
        std::lock_guard lock(m_mutex);
        // A kind nobody wrote is created here as a pair of empty strings, and the read still
        // returns true. Missing credentials therefore show up as empty texts, not as a failed
        // read.
        const auto& entry = m_entries[kind];
        user = entry.first;
        secret = entry.second;
        return true;
    }
    bool write(utils::CredentialKind kind, const std::optional<std::string>& user,
               const std::optional<std::string>& secret, Role) override
    {
        std::lock_guard lock(m_mutex);
        // An absent value leaves that half of the entry alone, while a present but empty string
        // overwrites it. Tests use the first to store a secret without a user and the second to
        // blank the key but keep the URI.
        if (user)
            m_entries[kind].first = *user;
        if (secret)
            m_entries[kind].second = *secret;
        return true;
    }
    bool remove(utils::CredentialKind kind, Role) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase(kind);
        return true;
    }
    std::string secret(utils::CredentialKind kind)
    {
        std::lock_guard lock(m_mutex);
        // Gives "" for a kind that was never written or has been removed. The lookup may insert an
        // entry, which is why the method isn't const.
        return m_entries[kind].second;
    }

private:
    std::mutex m_mutex;
    std::map<utils::CredentialKind, std::pair<std::string, std::string>> m_entries;
};

// Keeps the replies in the order they come, so a test can tell one answer from none or several.
// isReplied() follows from the list and needs no flag of its own.
class RecordingConnection : public web::IConnection
{
public:
    void start(int) override {}
    void reply(const web::HttpReply& reply) override { replies.push_back(reply); }
    std::string remoteAddress() override { return "127.0.0.1"; }
    bool isReplied() const override { return !replies.empty(); }
    void setTimeoutStatus(int) override {}
    void replyAsync(web::IAsyncReply&) override {}
    // The handler under test never waits for a close.
    void whenClosed(std::function<void()>) override {}

    // Tests read this once registerAgent() has returned, by which time the reply of a started
    // registration is expected to be in it.
    std::vector<web::HttpReply> replies;
};

class RemlinkHandlerTest : public ::testing::Test
{
protected:
    // Must run before a handler is built, and not again while one is alive: it replaces
    // m_configuration, and the handler works on the object it was given. The extra lines come last
    // in the file and so belong to the [Remlink] section, as "Enabled=true\n" does.
    void writeIni(const std::string& program, const std::string& extra = "")
    {
        // The stream is a temporary that is closed at the end of this statement, so the whole file
        // is on disk before the configuration manager below is given its path. Opening it also
        // truncates the file, which discards what an earlier handler stored there.
        std::ofstream(m_dir / "VqServer.ini") << "[Server]\nAppDataDir=" << data().string()
                                              << "\nPortForSecureWeb=8443\nCertsCaStorePath=" << (m_dir / "ca").string()
                                              << "\n[Remlink]\nPath=" << program << "\nTimeoutInSeconds=20\n"
                                              << extra;
        // The policy unit is backed by a file in the temporary directory, so a test can set policy
        // values that stay inside that directory.
        m_configuration = std::make_unique<utils::ConfigurationManager>(
            m_log, m_dir / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(m_log, m_dir / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy));
    }

    // Replaces any earlier behaviour. The temporary stream is closed when the statement ends, so a
    // program started afterwards finds the complete text.
    void behave(const std::string& json) { std::ofstream(data() / "behaviour.json") << json; }

    std::filesystem::path data() const { return m_dir / "data"; }

    // The numbers of the runs that have written their record, in the order they were started. A relay run
    // killed by a disable before it wrote its record leaves a gap.
    std::vector<std::size_t> recordedRuns() const
    {
        std::vector<std::size_t> numbers;
        // Before the first run there may be no runs directory. With an error code the iterator
        // then equals the end instead of throwing, and the result is an empty list, which is how
        // runCount() comes to 0.
        std::error_code error;
        for (std::filesystem::directory_iterator it(data() / "runs", error), end; !error && it != end;
             it.increment(error))
        {
            // Anything without the .json extension is passed over, as std::stoul throws on a name
            // that doesn't begin with a number.
            if (it->path().extension() == ".json")
                numbers.push_back(std::stoul(it->path().stem().string()));
        }
        // Directory order is unspecified. Sorting numbers and not names puts 9 before 10, where a
        // sort of the texts would put "10" first.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    std::size_t runCount() const { return recordedRuns().size(); }

    // One list of texts the program recorded about the index-th recorded run: "argv" or "environ".
    std::vector<std::string> runRecord(std::size_t index, const char* member) const
    {
        // The index counts the recorded runs and is not the number in the file name: with records
        // 0, 1 and 3, index 2 opens 3.json. An index past the last record makes at() throw.
        std::ifstream in(data() / "runs" / (std::to_string(recordedRuns().at(index)) + ".json"));
        std::stringstream text;
        text << in.rdbuf();
        // The root is kept in a local because the loop walks elements that belong to the parsed
        // tree.
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(text.str());
        std::vector<std::string> texts;
        for (const auto& value : root->asObject().find(member)->asArray().elements())
            texts.push_back(value->asString());
        return texts;
    }

    std::vector<std::string> runArguments(std::size_t index) const { return runRecord(index, "argv"); }
    std::vector<std::string> runEnvironment(std::size_t index) const { return runRecord(index, "environ"); }

    // Looks for the two fixed secrets only. A secret that the program itself generates has to be
    // checked by the test that obtains it.
    bool secretsLogged() const { return m_log.contains(kFunctionKey) || m_log.contains(kRelaySecret); }

    void SetUp() override
    {
        // An ofstream doesn't create directories, so behave() needs this one to exist. The ca
        // directory matters too, since the handler passes --castorepath only for a store that
        // exists.
        std::filesystem::create_directories(data());
        std::filesystem::create_directories(m_dir / "ca");
        m_credentials->write(utils::CredentialKind::RemlinkFunction, std::string(kFunctionUri),
                             std::string(kFunctionKey), utils::ConfigurationManager::Role::Server);
    }

    // Members are destroyed in reverse order, so the configuration goes before the log it was
    // given, and the directory with the files of both goes last.
    vqtest::TempDir m_dir{"vq-remlink"};
    vqtest::RecordingReporter m_log{0};
    std::shared_ptr<MemoryCredentials> m_credentials = std::make_shared<MemoryCredentials>();
    std::unique_ptr<utils::ConfigurationManager> m_configuration;
};

TEST_F(RemlinkHandlerTest, RegistrationWithTheStandInEnablesTheRelayAndDisableStopsIt)
{
    writeIni(kStandIn);
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    auto connection = std::make_shared<RecordingConnection>();
    ASSERT_TRUE(handler.registerAgent(connection));
    ASSERT_EQ(connection->replies.size(), 1u);
    EXPECT_EQ(connection->replies[0].status, 200);
    const std::string message = connection->replies[0].contentAsJson()->asObject().find("message")->asString();
    // rfind with position 0 can match only at the start, so this is a prefix test: it yields 0 if
    // the message begins with the function's relay address and npos otherwise.
    EXPECT_EQ(message.rfind(std::string(kFunctionUri) + "/relay/", 0), 0u) << message;
    EXPECT_EQ(m_configuration->findValue("Remlink.Enabled"), "true");
    EXPECT_EQ(m_configuration->findValue("Remlink.Uri"), message);
    // The secret comes from the program's answer, so the test knows its length but not its text.
    EXPECT_EQ(m_credentials->secret(utils::CredentialKind::RemlinkConfig).size(), 64u);
    EXPECT_TRUE(m_log.contains("Starting Remlink registration."));
    EXPECT_TRUE(m_log.contains("Remlink is enabled."));
    // The relay says who started it, at the Debug threshold.
    EXPECT_TRUE(eventually([&] {
        return m_log.contains(
            fmt::format("RL: Remlink relay {} started for server {}", utils::kProductFullVersion, ::getpid()));
    }));

    // With true, the new state is also written to the settings: Enabled becomes "false" and Uri
    // becomes empty, as checked below.
    handler.disable(true);
    EXPECT_TRUE(m_log.contains("Stopping Remlink Agent"));
    EXPECT_TRUE(m_log.contains("Remlink is disabled."));
    EXPECT_EQ(m_configuration->findValue("Remlink.Enabled"), "false");
    EXPECT_EQ(m_configuration->findValue("Remlink.Uri"), "");
    EXPECT_FALSE(m_log.contains(kFunctionKey));
    EXPECT_FALSE(m_log.contains(m_credentials->secret(utils::CredentialKind::RemlinkConfig)));
}

TEST_F(RemlinkHandlerTest, RegistrationRunGetsItsArgumentsAsAVector)
{
    writeIni(kFake);
    // A refusal is enough here. The arguments are recorded either way, and no relay run follows
    // that would add a second record.
    behave(R"({"register": {"stdout": "{\"Success\": false, \"Message\": \"no\"}"}})");
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    ASSERT_TRUE(handler.registerAgent(std::make_shared<RecordingConnection>()));
    ASSERT_EQ(runCount(), 1u);
    // The list is compared as a whole, so order counts and each value has to be one argument of
    // its own. The port in the server address is PortForSecureWeb from writeIni().
    EXPECT_EQ(runArguments(0),
              (std::vector<std::string>{kFake, "--register", kFunctionUri, kFunctionKey, "https://localhost:8443",
                                        data().string(), "--castorepath", (m_dir / "ca").string()}));
    EXPECT_FALSE(secretsLogged());
}

TEST_F(RemlinkHandlerTest, RegistrationOutcomes)
{
    struct Case
    {
        // The text is spliced into behaviour.json as it stands, quotes and escapes included. Once
        // that file is parsed, the first case prints {"Success": false, "Message": "refused"}.
        const char* stdoutJson;  // JSON string literal of what the program prints
        int status;
        const char* message;  // member "message" of a JSON reply; null for the stock body
        const char* logged;
    };
    // Only a refusal that carries a message is passed on, as 400 with that message. A success
    // without a password, a refusal with an empty message, no output, a list instead of an object,
    // a text for Success and broken JSON all end in 500 with the stock body. A null in the last
    // column means that no log line is checked.
    const Case cases[] = {
        {R"("{\"Success\": false, \"Message\": \"refused\"}")", 400, "refused", nullptr},
        {R"("{\"Success\": true, \"Message\": \"m\"}")", 500, nullptr,
         "Remlink Agent returned invalid JSON. The requested field can not be found: Password"},
        {R"("{\"Success\": false, \"Message\": \"\"}")", 500, nullptr, nullptr},
        {R"("")", 500, nullptr, "Remlink Agent didn't return registration status!"},
        {R"("[1, 2]")", 500, nullptr, "Remlink Agent returned invalid JSON"},
        {R"("{\"Success\": \"yes\", \"Message\": \"m\"}")", 500, nullptr, "Remlink Agent returned invalid JSON"},
        {R"("{not json")", 500, nullptr, "Remlink Agent returned invalid JSON"},
    };
    for (const Case& c : cases)
    {
        // Several cases expect the same log text, so a line left by an earlier case would let a
        // later one pass.
        m_log.clear();
        writeIni(kFake);
        behave(std::string(R"({"register": {"stdout": )") + c.stdoutJson + "}}");
        // The handler lives for one round of the loop and is gone before the next writeIni()
        // replaces the configuration it uses.
        tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
        auto connection = std::make_shared<RecordingConnection>();
        ASSERT_TRUE(handler.registerAgent(connection)) << c.stdoutJson;
        ASSERT_EQ(connection->replies.size(), 1u) << c.stdoutJson;
        EXPECT_EQ(connection->replies[0].status, c.status) << c.stdoutJson;
        if (c.message)
        {
            EXPECT_EQ(connection->replies[0].contentAsJson()->asObject().find("message")->asString(), c.message);
        }
        else
        {
            EXPECT_EQ(connection->replies[0].joinedContent(), web::HttpReply::stockContent(c.status)) << c.stdoutJson;
        }
        if (c.logged)
        {
            EXPECT_TRUE(m_log.contains(c.logged)) << c.stdoutJson;
        }
        // The setting must be absent, not merely "false": a registration that failed writes
        // nothing.
        EXPECT_FALSE(m_configuration->findValue("Remlink.Enabled")) << c.stdoutJson;
        EXPECT_EQ(m_credentials->secret(utils::CredentialKind::RemlinkConfig), "") << c.stdoutJson;
    }
}

TEST_F(RemlinkHandlerTest, MissingRemoteConnectionCredentialsStartNothing)
{
    writeIni(kFake);
    // The empty string is a present value and so overwrites the key, while the URI stays. An
    // absent value would have left the key from SetUp() in place.
    m_credentials->write(utils::CredentialKind::RemlinkFunction, std::string(kFunctionUri), std::string(),
                         utils::ConfigurationManager::Role::Server);
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    auto connection = std::make_shared<RecordingConnection>();
    // False goes together with an untouched connection: no run was started and no reply was sent.
    EXPECT_FALSE(handler.registerAgent(connection));
    EXPECT_TRUE(connection->replies.empty());
    EXPECT_TRUE(m_log.contains("Missing Remote Connection credentials!"));
    EXPECT_EQ(runCount(), 0u);
}

TEST_F(RemlinkHandlerTest, RegistrationThatOutlastsItsLimitIsAnswered408)
{
    writeIni(kFake);
    // The program prints nothing and keeps running, so the handler has to give up on its own.
    behave(R"({"register": {"stdout": "", "sleep": -1}})");
    // The policy unit comes before the INI file.
    ASSERT_TRUE(m_configuration->policyUnit()->setValue("Remlink.TimeoutInSeconds", std::uint32_t{1}));
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    auto connection = std::make_shared<RecordingConnection>();
    // The result is true although the time ran out, because a run was started and the connection
    // was answered. The policy's limit of 1 second wins over the 20 seconds in the INI file.
    ASSERT_TRUE(handler.registerAgent(connection));
    ASSERT_EQ(connection->replies.size(), 1u);
    EXPECT_EQ(connection->replies[0].status, 408);
    EXPECT_TRUE(m_log.contains("Remlink for Agent didn't finish on time!"));
    // The run goes on until a disable ends it.
    ASSERT_TRUE(eventually([&] { return runCount() == 1; }));
    // The record is read directly because runRecord() returns lists of texts and the pid is a
    // single number. The file is 0.json since this is the first run.
    const pid_t runPid = static_cast<pid_t>(utils::JsonValue::parseTextDefault([&] {
                                                std::ifstream in(data() / "runs" / "0.json");
                                                std::stringstream text;
                                                text << in.rdbuf();
                                                return text.str();
                                            }())
                                                ->asObject()
                                                .find("pid")
                                                ->asInt());
    handler.disable(false);
    EXPECT_TRUE(eventually([&] {
        // The first three fields are the pid, the name in parentheses and the state. A file that
        // can't be read means the process is gone, and Z means that it has ended but hasn't been
        // waited for yet; both count as stopped. Reading by blanks relies on a process name
        // without spaces.
        std::ifstream stat("/proc/" + std::to_string(runPid) + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    }));
}

TEST_F(RemlinkHandlerTest, RelayIsRestartedWheneverItEndsUntilDisabled)
{
    writeIni(kFake, "Enabled=true\n");
    // The relay ends at once with exit code 0, so the test also shows that a clean exit leads to a
    // restart.
    behave(R"({"launch": {"stdout": "up\r\n", "exit": 0}})");
    m_credentials->write(utils::CredentialKind::RemlinkConfig, std::nullopt, std::string(kRelaySecret),
                         utils::ConfigurationManager::Role::Server);
    {
        tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
        // No call comes between the constructor and this check: with Enabled=true and a stored
        // secret, construction alone starts the relay.
        EXPECT_TRUE(m_log.contains("Starting Remlink Agent"));
        ASSERT_TRUE(eventually([&] { return runCount() >= 3; }));
        handler.disable(false);
        // Without persisting, the settings stay.
        EXPECT_FALSE(m_configuration->findValue("Remlink.Enabled").value_or("") == "false");
    }
    // Counted after the block, when the handler no longer exists.
    const std::size_t runs = runCount();
    EXPECT_EQ(runArguments(0), (std::vector<std::string>{kFake, "--launch", kRelaySecret, std::to_string(::getpid()),
                                                         data().string(), std::string(utils::kProductFullVersion),
                                                         "--castorepath", (m_dir / "ca").string()}));
    // A restart passes the same arguments as the first start, the secret and the server's pid
    // among them.
    EXPECT_EQ(runArguments(runs - 1), runArguments(0));
    EXPECT_FALSE(secretsLogged());
}

TEST_F(RemlinkHandlerTest, EnabledWithoutRegistrationStatusStartsWithoutTheRelay)
{
    // The relay is enabled but no RemlinkConfig secret was ever written. The store answers with an
    // empty one, and the constructor logs the problem and carries on without throwing.
    writeIni(kFake, "Enabled=true\n");
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    EXPECT_TRUE(m_log.contains("Missing Remlink Agent registration status!"));
    EXPECT_TRUE(m_log.contains("Couldn't launch Remlink for Agent!"));
    EXPECT_EQ(runCount(), 0u);
}

TEST_F(RemlinkHandlerTest, RegistrationWaitsForADisableWhileTheRelayIsWatched)
{
    writeIni(kFake, "Enabled=true\n");
    // The relay's last text has no line end and the program then keeps running, so "third" stays
    // an unfinished line. The register part serves the second half of the test.
    behave(R"({"launch": {"stdout": "first\r\nsecond\r\n\r\nthird", "sleep": -1},)"
           R"( "register": {"stdout": "{\"Success\": false, \"Message\": \"later\"}"}})");
    m_credentials->write(utils::CredentialKind::RemlinkConfig, std::nullopt, std::string(kRelaySecret),
                         utils::ConfigurationManager::Role::Server);
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    // Waiting for the second line makes the checks after it meaningful: the first must have been
    // logged by then, and the third would follow directly if unfinished lines were logged.
    ASSERT_TRUE(eventually([&] { return m_log.contains("RL: second"); }));
    EXPECT_TRUE(m_log.contains("RL: first"));
    EXPECT_FALSE(m_log.contains("RL: third"));

    auto refused = std::make_shared<RecordingConnection>();
    // While the relay is watched, a registration is turned away without a reply, and the same
    // handler accepts one after the disable.
    EXPECT_FALSE(handler.registerAgent(refused));
    EXPECT_TRUE(refused->replies.empty());
    EXPECT_TRUE(m_log.contains("Watchdog is still running!"));

    handler.disable(true);
    EXPECT_EQ(m_configuration->findValue("Remlink.Enabled"), "false");
    auto accepted = std::make_shared<RecordingConnection>();
    EXPECT_TRUE(handler.registerAgent(accepted));
    EXPECT_EQ(accepted->replies.size(), 1u);
    // The count above is only an EXPECT, so the test goes on when it fails, and the index below
    // needs this guard.
    if (!accepted->replies.empty())
    {
        EXPECT_EQ(accepted->replies[0].status, 400);
    }
}

TEST_F(RemlinkHandlerTest, RelayOutputIsDroppedAboveDebug)
{
    // Raised before the handler exists, so that the first relay's output already meets the higher
    // threshold.
    m_log.setLevel(Info);
    writeIni(kFake, "Enabled=true\n");
    behave(R"({"launch": {"stdout": "first\r\n", "exit": 0}})");
    m_credentials->write(utils::CredentialKind::RemlinkConfig, std::nullopt, std::string(kRelaySecret),
                         utils::ConfigurationManager::Role::Server);
    {
        tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
        // A relay is started again only after it has ended, so a second record means that the
        // first run's output is complete.
        ASSERT_TRUE(eventually([&] { return runCount() >= 2; }));
    }
    EXPECT_FALSE(m_log.contains("RL: "));
}

TEST_F(RemlinkHandlerTest, CaStoreOptionOnlyForAnExistingStore)
{
    writeIni(kFake);
    tasks::RemlinkHandler present(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    EXPECT_EQ(present.caStorePathOption(), (std::vector<std::string>{"--castorepath", (m_dir / "ca").string()}));
    // remove() deletes a directory only when it is empty, as this one is. The same handler then
    // answers differently, so the path has to be looked at on each call and not just once at
    // construction.
    std::filesystem::remove(m_dir / "ca");
    EXPECT_TRUE(present.caStorePathOption().empty());
}

TEST_F(RemlinkHandlerTest, DisableBeforeAnythingStillPersists)
{
    writeIni(kFake);
    tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
    // Nothing was started, so there is no stop to log, yet the disabled state is written even
    // though the INI file had no Enabled line.
    handler.disable(true);
    EXPECT_FALSE(m_log.contains("Stopping Remlink Agent"));
    EXPECT_TRUE(m_log.contains("Remlink is disabled."));
    EXPECT_EQ(m_configuration->findValue("Remlink.Enabled"), "false");
}

TEST_F(RemlinkHandlerTest, WithoutAWritableUnitSettingsStayAsTheyAre)
{
    // Uri has a value from the start because a persisting disable empties it, as the first test
    // shows. Finding "kept" afterwards proves that nothing was written.
    std::ofstream(m_dir / "VqServer.ini") << "[Remlink]\nPath=" << kFake << "\nUri=kept\n";
    utils::ConfigurationManager readOnly(m_log, m_dir / "VqServer.ini", utils::ConfigurationManager::Role::Server);
    tasks::RemlinkHandler handler(m_log, readOnly, vqtest::realTime(), m_credentials);
    handler.disable(true);
    EXPECT_EQ(readOnly.findValue("Remlink.Uri"), "kept");
    EXPECT_FALSE(readOnly.findValue("Remlink.Enabled"));
    EXPECT_TRUE(m_log.contains("Remlink is disabled."));
}

TEST(RemlinkChildEnvironment, OnlyTheNamesAProgramNeedsPassAndPathIsNeverMissing)
{
    struct Case
    {
        std::vector<const char*> server;
        std::vector<std::string> child;
    };
    // The expected lists have a fixed order that doesn't follow the server's: LC_ALL comes after
    // TMPDIR in the first input but before TZ in the result. Without a PATH the child gets a
    // default one, even from an empty environment.
    const std::vector<Case> cases = {
        {{"PATH=/opt/bin:/usr/bin", "HOME=/var/lib/vq", "VQ_MySql_Password=db-secret", "LANG=C.UTF-8",
          "VQ_DB_PASSWORD=db-secret", "TZ=UTC", "TMPDIR=/tmp/vq", "LC_ALL=C.UTF-8", "LC_CTYPE=C.UTF-8"},
         {"PATH=/opt/bin:/usr/bin", "HOME=/var/lib/vq", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "LC_CTYPE=C.UTF-8", "TZ=UTC",
          "TMPDIR=/tmp/vq"}},
        // Names are matched whole: a longer name or one without "=" is not the variable.
        {{"PATHEXT=.x", "LANGUAGE=en", "HOME", "AWS_SECRET_ACCESS_KEY=k"}, {"PATH=/usr/local/bin:/usr/bin:/bin"}},
        {{}, {"PATH=/usr/local/bin:/usr/bin:/bin"}},
    };
    for (const Case& c : cases)
    {
        // The function takes an array in the form of environ, which ends with a null pointer. For
        // the empty case the array is that null alone.
        std::vector<const char*> server = c.server;
        server.push_back(nullptr);
        EXPECT_EQ(tasks::childEnvironment(server.data()), c.child) << (c.server.empty() ? "" : c.server.front());
    }
}

TEST_F(RemlinkHandlerTest, BothRunsGetAMinimalEnvironmentWithoutTheServersSecrets)
{
    // Set in this process before the handler is built, because the test process plays the server
    // whose environment must not reach the children.
    constexpr const char* kDatabaseSecret = "db-secret-8910";
    ::setenv("VQ_MySql_Password", kDatabaseSecret, 1);
    ::setenv("VQ_DB_PASSWORD", kDatabaseSecret, 1);
    ::setenv("LANG", "C.UTF-8", 1);
    writeIni(kFake, "Enabled=true\n");
    behave(R"({"register": {"stdout": "{\"Success\": false, \"Message\": \"no\"}"}, "launch": {"exit": 0}})");
    m_credentials->write(utils::CredentialKind::RemlinkConfig, std::nullopt, std::string(kRelaySecret),
                         utils::ConfigurationManager::Role::Server);
    {
        tasks::RemlinkHandler handler(m_log, *m_configuration, vqtest::realTime(), m_credentials);
        ASSERT_TRUE(eventually([&] { return runCount() >= 1; }));
        handler.disable(false);
        // The relay's watchdog ends once the stopped relay has; until then a registration is refused.
        ASSERT_TRUE(eventually([&] { return handler.registerAgent(std::make_shared<RecordingConnection>()); }));
    }
    ::unsetenv("VQ_MySql_Password");
    ::unsetenv("VQ_DB_PASSWORD");

    // The same seven names that the table in the test above lets through.
    const std::set<std::string> allowed = {"PATH", "HOME", "LANG", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR"};
    const std::size_t runs = runCount();
    // At least one relay run and the registration. How many relay runs there were depends on
    // timing, so the loop checks every record and looks for the registration among them.
    ASSERT_GE(runs, 2u);
    bool sawRegistration = false;
    for (std::size_t run = 0; run < runs; ++run)
    {
        // Argument 0 is the script itself and argument 1 the mode, --launch or --register.
        sawRegistration = sawRegistration || runArguments(run).at(1) == "--register";
        const std::vector<std::string> environment = runEnvironment(run);
        for (const std::string& entry : environment)
        {
            // "LANG=C.UTF-8" is cut to "LANG". An entry without "=" is taken whole and then has to
            // be one of the names.
            EXPECT_TRUE(allowed.count(entry.substr(0, entry.find('='))) == 1) << entry;
            EXPECT_EQ(entry.find(kDatabaseSecret), std::string::npos) << entry;
        }
        // Compares with the PATH of the test process, which therefore has to be set.
        EXPECT_NE(std::find(environment.begin(), environment.end(), std::string("PATH=") + ::getenv("PATH")),
                  environment.end());
        EXPECT_NE(std::find(environment.begin(), environment.end(), "LANG=C.UTF-8"), environment.end());
    }
    EXPECT_TRUE(sawRegistration);
}

}  // namespace
