// The configuration values, health, constants script and settings page routes on a real listener on
// 127.0.0.1 over a real MariaDB, with the settings kept in the database's policy unit and the passwords in
// a real credentials store, as the console and monitors use them.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/application/Configuration.h"
#include "app/application/ListenerConversion.h"
#include "app/routing/ServerInfoJob.h"
#include "app/routing/ServerSettingsRoutes.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/Base64.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAreas.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IPurgeData.h"
#include "db/config/IniDbConfigurationUnit.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeDatabaseServerData.h"
#include "support/FakePurgeData.h"
#include "support/HttpTestPeer.h"
#include "support/RealTime.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/IUserProfileSource.h"
#include "web/server/AsioServer.h"
#include "web/server/AsioServerSecure.h"
#include "web/settings/ConfigHandler.h"
#include "web/settings/HealthCheckHandler.h"
#include "web/settings/ServerInfoHandler.h"

namespace
{

using utils::JsonValue;
using utils::JsonValuePtr;

// bob holds no right that a route asks for; alice holds them all.
class RightsByUser : public web::IAuthorizationProvider
{
public:
    // An empty list of rights passes for bob too. With a right in the list he alone is turned
    // down: other users pass, whoever they are, and the string argument plays no part.
    bool authorize(const jwt::Token::UserUuid& user, const std::string&,
                   std::span<const taliso::AccessRight> rights) override
    {
        return rights.empty() || utils::toUuidString(user.uuid()) != webtest::bobUuid;
    }
    // The answer is worked out from the arguments on each call, so there is nothing to forget.
    void forgetUser(const jwt::Token::UserUuid&) override {}
};

// Gives the same name and language 0 for whatever token is passed, so bob's requests are also
// answered as alice's profile.
class EnglishProfiles : public web::IUserProfileSource
{
public:
    std::string getUserName(const jwt::Token&) override { return "alice"; }
    std::int32_t getLanguage(const jwt::Token&) override { return 0; }
};

// The configuration values stored through the area, as "name=value" lines in name order.
class RecordingConfigValues : public vqtest::FakeConfigurationData
{
public:
    // The base is called first, so the call is in its script and a refusal thrown there leaves
    // m_values untouched. A name that is set twice keeps the last value.
    void setConfigValue(const std::string& name, const std::string& value) override
    {
        FakeConfigurationData::setConfigValue(name, value);
        std::lock_guard lock(m_mutex);
        m_values[name] = value;
    }

    // The lock is needed because the listener's threads write while the test thread reads. A map
    // holding inner with value x gives "inner=x\n", and an empty map gives an empty string, which
    // is what the refused cases compare with.
    std::string rows() const
    {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto& [name, value] : m_values)
            text += name + "=" + value + "\n";
        return text;
    }
    // Drops the recorded values only; the calls that the base has counted in its script stay.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_values.clear();
    }

private:
    // Mutable, so that the const rows() can lock it.
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// A database for these tests that also hands out its connection manager, which the fixture needs
// to build a policy unit on the same database.
class SettingsDatabase : public vqtest::ShippedDataAccess
{
public:
    SettingsDatabase() : vqtest::ShippedDataAccess("vq_settings_routes") {}
    dbc::IConnectionManager& connections() const { return *vqtest::ShippedDatabase::m_connections; }
};

JsonValuePtr parse(const std::string& text)
{
    return JsonValue::parseTextDefault(text);
}

// Returns the value as JSON text, so a string keeps its quotes ("\"web.pfx\"") while a number or
// boolean is bare ("31", "true"). Where quotes or escapes would be in the way, the tests read
// text() of the element instead.
std::string at(const JsonValuePtr& root, const char* path)
{
    return JsonValue::write(JsonValue::getPath(root, path).get());
}

// Binary mode keeps the archive bytes unchanged. A file that cannot be opened gives an empty
// string and no error, so a missing file shows up as a failed comparison.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

// The names in a folder, sorted.
std::set<std::string> folderNames(const std::filesystem::path& folder)
{
    // The walk does not go into subfolders, which count as one name. A folder that does not exist
    // makes the iterator throw, so a comparison with an empty set also proves that the folder is
    // there.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A key and a self-signed certificate for the subject, made by the openssl tool; `extension` is an
// "-addext" value or empty. Returns the PKCS#12 archive's bytes (and the certificate's DER in `der`).
std::string makePkcs12(const std::filesystem::path& folder, const std::string& subject, const std::string& extension,
                       const std::string& password, std::string* der = nullptr)
{
    // The hash keeps certificates with different subjects or extensions apart in one folder. The
    // password is not part of it: the same subject and extension with another password overwrite
    // the earlier files.
    const std::string base =
        (folder / ("made-" + std::to_string(std::hash<std::string>()(subject + extension)))).string();
    std::string output;
    // The steps are joined by &&, so a failed one stops the rest and its error text ends up in
    // output. The key is written unencrypted (-nodes), so the export step can read it without
    // asking for a password. An empty extension leaves out the -addext option altogether.
    const std::string command =
        fmt::format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '{}' {} "
                    "-keyout {}.key -out {}.pem 2>&1 && openssl pkcs12 -export -inkey {}.key -in {}.pem -out {}.p12 "
                    "-passout pass:{} 2>&1 && openssl x509 -in {}.pem -outform DER -out {}.der 2>&1",
                    subject, extension.empty() ? "" : "-addext '" + extension + "'", base, base, base, base, base,
                    password, base, base);
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void. After
    // a failure the function goes on and returns whatever bytes the archive file has.
    EXPECT_EQ(httptest::runCommand(command, output), 0) << output;
    if (der)
        *der = fileBytes(base + ".der");
    return fileBytes(base + ".p12");
}

// Builds the request body for a certificate upload. Name and password go into the JSON unescaped,
// so they must not hold quotes or backslashes; the doubled braces are literal ones for fmt.
std::string webCertificateSection(const std::string& bytes, const std::string& name, const std::string& password)
{
    return fmt::format(R"({{"webCertificates": {{"changed": true, "certFileDataForWeb": "{}",
                           "certFilenameForWeb": "{}", "certPasswordForWeb": "{}"}}}})",
                       utils::encodeBase64(bytes), name, password);
}

// Runs the settings routes on a listener over a real database and keeps what the handlers'
// callbacks report in plain fields, which the tests read after a request. A test that needs other
// services changes a copy from services() or the data member and calls rebind, which replaces the
// listener. Members are destroyed in reverse order of declaration, so the server goes before the
// gate, the stores and the database it works with.
class ServerSettingsRoutesTest : public ::testing::Test
{
protected:
    // Loads the policy unit before the manager takes ownership of it, then starts the first
    // listener. One attempt is set for the unit's data access.
    ServerSettingsRoutesTest()
    {
        dbc::PolicyConfigDataAccess::Options options;
        options.attempts = 1;
        auto unit = std::make_unique<dbc::IniDbConfigurationUnit>(database.log, &database.connections(),
                                                                  &database.statementsHandler(), options);
        unit->load();
        configuration = std::make_unique<utils::ConfigurationManager>(
            database.log, std::nullopt, utils::ConfigurationManager::Role::Server, std::move(unit));
        rebind();
    }

    // Stops the listener while the members are still alive, since its handlers hold references to
    // this fixture.
    ~ServerSettingsRoutesTest() override { server->stop(); }

    // The default services of the settings handler. The callbacks capture this and write to the
    // fixture's fields instead of acting on a server. runFullPurge and checkDiskSpace are not set
    // here; the tests about purging and disk space set them on their copy.
    web::ServerInfoHandler::Services services()
    {
        web::ServerInfoHandler::Services s{
            database.log,
            web::ServerInfoHandler::Data{da::supplyDataAreas<da::IRuleActionsData, da::IConfigurationData>(database),
                                         da::supplyDataAreas<da::IDatabaseServerData, da::IPurgeData>(database),
                                         da::supplyDataArea<da::IRuleActionsData>(database)},
            *configuration};
        // A raw pointer to the fixture's store. Tests set it to null to make a save fail at the
        // point where a password has to be stored.
        s.credentials = &credentials;
        s.storageDays = [this] { return storageDays; };
        s.setStorageDays = [this](web::ServerInfoHandler::StorageDays days) { storageDays = days; };
        s.restartServerPool = [this](std::size_t threads) { poolRestarts.push_back(threads); };
        s.rulesEvaluationChanged = [this] { ++rulesChanges; };
        s.submitAgentsJob = [this](std::uint32_t mask) { submittedMasks.push_back(mask); };
        return s;
    }

    // The routes on a new listener, with these handlers.
    void rebind(std::optional<web::ServerInfoHandler::Services> settings = std::nullopt,
                std::shared_ptr<web::HealthCheckHandler> health = nullptr)
    {
        // The former listener stops before its gate and handlers are replaced. On the first call,
        // from the constructor, there is none yet.
        if (server)
            server->stop();
        // The limiter is given the fixture's allow flag, and the gate the fixture's fakes, so the
        // same fakes serve each new listener.
        gate =
            std::make_shared<web::RequestAuthHandler>(database.log, &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        web::ListenerConfiguration listener;
        listener.threadCount = [] { return 4u; };
        // Bound to the loopback address; send asks the server for the port through localPort().
        listener.bindAddress = "127.0.0.1";
        server =
            std::make_unique<web::AsioServer>(database.log, listener, nullptr, vqtest::realTime(), "ConsoleServer");
        // Handlers that were passed in are used as they are, the others are made anew from the
        // fixture's present state. That is why a change to data takes effect after rebind.
        application::ServerSettingsHandlers handlers;
        handlers.config = std::make_shared<web::ConfigHandler>(database.log, nullptr, data);
        // The default health handler has no probes at all, so /health reports a failure with it.
        handlers.health = health ? health : healthHandler(da::supplyDataArea<da::IConfigurationData>(database), {});
        handlers.serverInfo = std::make_shared<web::ServerInfoHandler>(settings ? *settings : services());
        // The routes are added before the start, so no request can meet a listener without them.
        application::addServerSettingsRoutes(*server, *gate, audit, nullptr, handlers);
        // A fatal failure here ends rebind but not its caller, so the test would go on with a
        // listener that is not running.
        ASSERT_TRUE(server->start());
    }

    // Makes a health handler with the given probes. The long default timeout keeps a slow machine
    // from failing a check; the test with a hung check passes a shorter one.
    std::shared_ptr<web::HealthCheckHandler> healthHandler(da::DataAreaSupplier<da::IConfigurationData> data,
                                                           web::HealthCheckHandler::Probes probes,
                                                           utils::Ticks timeout = utils::Ticks(50'000'000))
    {
        return std::make_shared<web::HealthCheckHandler>(database.log, std::move(data), std::move(probes), timeout,
                                                         gateTime);
    }

    // Sends one raw request and returns the raw reply. A null user leaves out the Authorization
    // header, which makes the request anonymous. Extra headers go in as they are, so each needs
    // its own "\r\n" at the end.
    httptest::RawReply send(const std::string& method, const std::string& path, const std::string& body = "",
                            const char* user = webtest::aliceUuid, const std::string& headers = "")
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\n{}", method, path, headers);
        if (user)
            request += "Authorization: Bearer " + webtest::userToken(user) + "\r\n";
        // Content-Length counts bytes and is sent for an empty body too, as 0. The empty line
        // after it ends the headers.
        request += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(server->localPort(), request);
    }

    // Saves settings as alice. A refused section is also answered with 200, so the status says
    // nothing about the outcome; the callers look at success, serverError and message in the
    // returned document.
    JsonValuePtr save(const std::string& body)
    {
        const httptest::RawReply reply = send("POST", "/FRONTEND/SERVER/SETTINGS", body);
        EXPECT_EQ(reply.status(), 200) << reply.bytes;
        return parse(reply.body());
    }

    // Looks the value up in the policy unit. An empty optional means that the setting is not
    // there, which is different from one stored as an empty text.
    std::optional<std::string> stored(const char* path) const { return configuration->policyUnit()->findValue(path); }

    // Declared first because the members below are built from it, and so destroyed last.
    SettingsDatabase database;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::TempDir credentialsFolder{"vq-settings-credentials"};
    // Built from the folder's path, so credentialsFolder has to be declared before it.
    utils::RegistryCredentialsStore credentials{credentialsFolder.path()};
    EnglishProfiles profiles;
    // Refers to the database and profiles above. Tests swap single areas with give and then call
    // rebind.
    web::ConfigHandler::Data data{da::supplyDataInLanguage(database), profiles};
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);
    webtest::FakeAuthentication authentication;
    RightsByUser authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::unique_ptr<web::AsioServer> server;

    // The periods that the handler reads and sets through the callbacks in services(): 31 days for
    // events and processes, 365 for alarms and modules. A save that fails to change them leaves
    // these numbers.
    web::ServerInfoHandler::StorageDays storageDays{31, 365};
    std::vector<std::size_t> poolRestarts;
    int rulesChanges = 0;
    // One entry for each job submitted to the agents, holding the filter mask it carried. An empty
    // list means that the agents were told nothing.
    std::vector<std::uint32_t> submittedMasks;
};

// Configuration values ------------------------------------------------------------------------------------

TEST_F(ServerSettingsRoutesTest, ConfigValueIsStoredReadAndRemoved)
{
    // A name that was not stored is not found, rather than answered with an empty text.
    EXPECT_EQ(send("GET", "/FRONTEND/CONFIG/theme").status(), 404);
    EXPECT_EQ(send("PUT", "/FRONTEND/CONFIG/theme/dark").status(), 200);
    // bob reads the value although he holds no right; changing one is refused for him, as
    // ConfigChangesNeedTheServerSettingsRight shows.
    const httptest::RawReply read = send("GET", "/FRONTEND/CONFIG/theme", "", webtest::bobUuid);
    EXPECT_EQ(read.status(), 200);
    EXPECT_EQ(read.body(), "dark");
    EXPECT_EQ(read.header("Content-Type"), "text/html");
    // Read past the server, to show that the value is a row in the table and not just held in
    // memory.
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'theme'"), "dark\n");

    EXPECT_EQ(send("DELETE", "/FRONTEND/CONFIG/theme").status(), 200);
    // Removing a value that is already gone is a success too, so a repeated request does no harm.
    EXPECT_EQ(send("DELETE", "/FRONTEND/CONFIG/theme").status(), 200);
    EXPECT_EQ(send("GET", "/FRONTEND/CONFIG/theme").status(), 404);
    // Successful changes leave the audit to nobody.
    EXPECT_TRUE(auditStore.records().empty());
}

TEST_F(ServerSettingsRoutesTest, ConfigPostStoresTheBodysStringsOrNothing)
{
    struct Case
    {
        // The rows field is what must have been stored after the request, and an empty text means
        // that nothing was.
        const char* body;
        const char* headers;
        int status;
        const char* rows;
    };
    // An object under "body" is taken in place of the outer members, while a plain string there is
    // an entry like the others. With both the ENTRY and VALUE headers the pair comes from them and
    // the body is ignored; with ENTRY alone the request is refused. An empty body and an array are
    // refused as well.
    const Case cases[] = {
        // A member that is no string refuses the whole body, also the members before it.
        {R"({"a": "1", "b": 2})", "", 400, ""},
        {R"({"body": {"inner": "x"}, "outer": "y"})", "", 200, "inner=x\n"},
        {R"({"body": "not an object", "outer": "y"})", "", 200, "body=not an object\nouter=y\n"},
        {R"({"ignored": "z"})", "ENTRY: single\r\nVALUE: pair\r\n", 200, "single=pair\n"},
        {R"({"ignored": "z"})", "ENTRY: single\r\n", 400, ""},
        {"", "", 400, ""},
        {"[1]", "", 400, ""},
    };
    // The test keeps its own pointer to the fake, so that it can read the rows after the server
    // has written them.
    const auto values = std::make_shared<RecordingConfigValues>();
    data.give<da::IConfigurationData>(values);
    // The config handler gets data when it is made, so the fake given above is used from this
    // rebind on.
    rebind();
    for (const Case& c : cases)
    {
        // Without this the rows of an earlier case would count for the next one.
        values->clear();
        const httptest::RawReply reply = send("POST", "/FRONTEND/CONFIG", c.body, webtest::aliceUuid, c.headers);
        EXPECT_EQ(reply.status(), c.status) << c.body;
        EXPECT_EQ(values->rows(), c.rows) << c.body;
    }
}

TEST_F(ServerSettingsRoutesTest, ConfigChangesNeedTheServerSettingsRight)
{
    const auto values = std::make_shared<RecordingConfigValues>();
    data.give<da::IConfigurationData>(values);
    rebind();
    // One request for each way to change a value. The body is valid for the POST, so the 403
    // cannot come from a malformed request.
    for (const auto& [method, path] : {std::pair{"PUT", "/FRONTEND/CONFIG/a/b"}, std::pair{"POST", "/FRONTEND/CONFIG"},
                                       std::pair{"DELETE", "/FRONTEND/CONFIG/a"}})
        EXPECT_EQ(send(method, path, R"({"a": "b"})", webtest::bobUuid).status(), 403) << method;
    const auto records = auditStore.records();
    // Three refused changes give three records. The count is taken before the anonymous GET below,
    // which is therefore not covered by it.
    ASSERT_EQ(records.size(), 3u);
    for (const ah::ActionHistoryRecord& record : records)
    {
        EXPECT_EQ(record.status, 1);
        EXPECT_EQ(record.objectType, 10);
        EXPECT_EQ(record.operation, 2);
    }
    // No token gives 401, in contrast to bob's 403: he is known but lacks the right.
    EXPECT_EQ(send("GET", "/FRONTEND/CONFIG/a", "", nullptr).status(), 401);
    // None of the four requests reached the data area, the anonymous read included.
    EXPECT_TRUE(values->script.calls().empty());
}

// Health ----------------------------------------------------------------------------------------------------

TEST_F(ServerSettingsRoutesTest, HealthReportsEveryCheckAndWritesItsProbeValue)
{
    rebind(std::nullopt,
           healthHandler(da::supplyDataArea<da::IConfigurationData>(database), {[] { return true; }, {}, {}, {}}));
    // Sent without a user: the health routes answer anonymous callers.
    const httptest::RawReply full = send("GET", "/health", "", nullptr);
    EXPECT_EQ(full.status(), 200) << full.bytes;
    EXPECT_EQ(full.header("Content-Type"), "application/json");
    // Only the first of the four probes is set here, and isTovraWorking follows it. isIdsWorking
    // is true although no probe answers for it.
    const JsonValuePtr body = parse(full.body());
    EXPECT_EQ(at(body, "health"), "true");
    EXPECT_EQ(at(body, "isDbWorking"), "true");
    EXPECT_EQ(at(body, "isTovraWorking"), "true");
    EXPECT_EQ(at(body, "isIdsWorking"), "true");
    // Without a probe for it, the last sign of life is the start of the Unix epoch.
    EXPECT_EQ(at(body, "lastSignOfLife"), "\"1970-01-01T00:00:00Z\"");
    // The same form as 1970-01-01T00:00:00Z, which is 20 characters long.
    EXPECT_EQ(JsonValue::getPath(body, "timestamp")->text().size(), 20u);
    // The database check writes a row of its own, so a database that can be read but not written
    // would not pass.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM config WHERE name = 'healthCheckTest'"), "1\n");

    // Without a console connector the full status fails; the ingress status does not ask it.
    rebind(std::nullopt, healthHandler(da::supplyDataArea<da::IConfigurationData>(database), {}));
    // No user and no probes: the 503 comes from the missing console check, as the database is the
    // same working one as before.
    EXPECT_EQ(send("GET", "/health", "", nullptr).status(), 503);
    const httptest::RawReply ingress = send("GET", "/health/events-ingress", "", nullptr);
    EXPECT_EQ(ingress.status(), 200);
    // The member is left out of the ingress reply altogether, not reported as false.
    EXPECT_EQ(JsonValue::write(parse(ingress.body()).get()).find("isTovraWorking"), std::string::npos);
}

TEST_F(ServerSettingsRoutesTest, HealthAnswersWhileTheDatabaseIsDown)
{
    // A second server's settings pointed at a port where nothing listens.
    dbc::ConnectionSettings nowhere = database.database().settings();
    // The settings are a copy of the working ones, so user and schema stay the same. The socket
    // path is cleared so that the connection has to go over TCP to port 1.
    nowhere.host = "127.0.0.1";
    nowhere.unixSocket.clear();
    nowhere.port = 1;
    dbc::ConnectionManager unreachable(database.log, std::make_unique<dbc::my_sql::DriverImpl>(), nowhere, nullptr,
                                       false, false, false, utils::defaultTimeSource());
    // Declared after the connection manager it points to, so it is destroyed first.
    vqtest::FakeDataAccessFactory downFactory(&unreachable, database.statementsHandler(), database.log);
    // One attempt per call, so that a database that does not answer fails at once.
    rebind(std::nullopt, healthHandler(da::supplyDataArea<da::IConfigurationData>(downFactory, 1),
                                       {[] { return true; }, {}, {}, {}}));
    // Both paths must still answer with a complete document: 503 as the status and false for both
    // members, rather than an error without a body.
    for (const char* path : {"/health", "/health/events-ingress"})
    {
        const httptest::RawReply reply = send("GET", path, "", nullptr);
        EXPECT_EQ(reply.status(), 503) << path;
        const JsonValuePtr body = parse(reply.body());
        EXPECT_EQ(at(body, "health"), "false");
        EXPECT_EQ(at(body, "isDbWorking"), "false");
    }
}

TEST_F(ServerSettingsRoutesTest, HealthFailsTheDatabaseWhenItsProbeWriteFails)
{
    // The database refuses the probe's write: the check must not count that as working.
    auto configuration = std::make_shared<vqtest::FakeConfigurationData>();
    // The scripted refusal hits just the write, so the check has to notice a failed probe value
    // and not a lost connection.
    configuration->script.refuse("setConfigValue");
    // The outer lambda takes configuration by reference, so a later call uses the fake assigned by
    // then. The inner one copies the pointer, so a handler keeps its own fake alive after the
    // variable has been given another.
    const auto fakeHealth = [&] {
        return std::make_shared<web::HealthCheckHandler>(
            database.log, [configuration] { return configuration; },
            web::HealthCheckHandler::Probes{[] { return true; }, {}, {}, {}}, utils::Ticks(50'000'000), gateTime);
    };
    rebind(std::nullopt, fakeHealth());
    // The console probe answers true here, so the 503 on both paths is the database check's doing.
    for (const char* path : {"/health", "/health/events-ingress"})
    {
        const httptest::RawReply reply = send("GET", path, "", nullptr);
        EXPECT_EQ(reply.status(), 503) << path;
        EXPECT_EQ(at(parse(reply.body()), "isDbWorking"), "false") << path;
    }

    // A fake that takes the write is a working database.
    configuration = std::make_shared<vqtest::FakeConfigurationData>();
    rebind(std::nullopt, fakeHealth());
    // The same handler setup with a fake that refuses nothing. This rules out that the 503 above
    // came from using a fake at all.
    EXPECT_EQ(send("GET", "/health/events-ingress", "", nullptr).status(), 200);
}

TEST_F(ServerSettingsRoutesTest, HungCheckDoesNotHoldLaterRequests)
{
    // The probe below waits on these locals from another thread, so it has to be released and
    // finished before the test returns.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // Atomic because the probe counts on a thread of the handler while the test thread reads.
    std::atomic<int> consolePings{0};
    // The first probe blocks until release is set. The timeout is 2'000'000 ticks in place of the
    // default 50'000'000, so that the three requests do not take long.
    auto health = healthHandler(da::supplyDataArea<da::IConfigurationData>(database),
                                {[&] {
                                     ++consolePings;
                                     std::unique_lock lock(mutex);
                                     released.wait(lock, [&] { return release; });
                                     return true;
                                 },
                                 {},
                                 {},
                                 {}},
                                utils::Ticks(2'000'000));
    rebind(std::nullopt, health);
    // Each request answers at its own deadline with the hung check failed, and none starts a second one.
    for (int i = 0; i < 3; ++i)
    {
        const httptest::RawReply reply = send("GET", "/health", "", nullptr);
        EXPECT_EQ(reply.status(), 503);
        EXPECT_EQ(at(parse(reply.body()), "isTovraWorking"), "false");
        // One hung check must not spoil the others: the database is still reported as working.
        EXPECT_EQ(at(parse(reply.body()), "isDbWorking"), "true");
    }
    // Three requests, one ping: the later requests found the first check still running and did not
    // begin another.
    EXPECT_EQ(consolePings.load(), 1);
    {
        // The flag is set under the mutex that the waiting probe uses. Without it the probe could
        // test the flag, miss the notification and wait forever.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // The listener is stopped and replaced so that its routes let go of the hung handler; the
    // reset below then drops the test's own reference. Both happen while the mutex and the
    // condition variable still exist.
    server->stop();
    rebind();
    health.reset();
}

// Constants script ------------------------------------------------------------------------------------------

TEST_F(ServerSettingsRoutesTest, ServerInfoScriptLoadsInNode)
{
    std::string output;
    // The script is checked by running it, so without node there is nothing to test with and the
    // test is skipped.
    if (httptest::runCommand("command -v node", output) != 0)
        GTEST_SKIP() << "node is not installed";
    database.query("INSERT INTO tags (name) VALUES ('New')");
    // The id is given by the database, so it has to be read back. The result is a line such as
    // "5\n", and its line break is cut off where it is compared below.
    const std::string newTag = database.query("SELECT id FROM tags WHERE name = 'New'");
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.UseCentralRedirector', '1')");
    // The row was written past the configuration, which has to read the database again to see it.
    configuration->synchronize();

    // No user: the script is served to anonymous callers.
    const httptest::RawReply reply = send("GET", "/serverInfo.js", "", nullptr);
    ASSERT_EQ(reply.status(), 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/javascript");
    // The reply must be one complete statement, so that the lines appended below can use the
    // variable it declares.
    EXPECT_TRUE(reply.body().starts_with("var serverInfo = "));
    EXPECT_TRUE(reply.body().ends_with(";"));
    // The escaped point of the route matches a point only.
    EXPECT_EQ(send("GET", "/serverInfoxjs", "", nullptr).status(), 404);

    vqtest::TempDir folder{"vq-server-info-script"};
    const std::filesystem::path script = folder.path() / "serverInfo.js";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before node reads it. The added lines print selected constants on one line, separated by
    // spaces.
    std::ofstream(script)
        << reply.body()
        << "\nconst s = serverInfo;\nconsole.log([s.versionInfo.version, s.enabledParts.serverSettings,"
           " s.enabledParts.incidentAiChatbot, s.createdBy, s.telemetry.callbackTime,"
           " s.hideIncidentsInConsole, s.constants.tags.New, s.constants.tags.Updated,"
           " s.constants.eventOpcode.userRemoteLogout, s.constants.eventOpcode.pnpDeviceDisconnected,"
           " s.constants.ruleActionTypes.usersActions, s.constants.accessRight.AR_Groups_Computers_View"
           ".join('/'), JSON.stringify(s.columnsFilters.eventOpcode),"
           " s.versionInfo.vqServerUuid].join(' '));\n";
    // A syntax error in the script makes node return a code other than 0, and its message is shown
    // because stderr is joined to the output.
    ASSERT_EQ(httptest::runCommand("node " + script.string() + " 2>&1", output), 0) << output;
    // Server.EnabledFeatures defaults to every bit, the assistant's too.
    EXPECT_EQ(output, fmt::format("{} true true ACCTRA 10 true {} -1 89 91 14314872 "
                                  "00000000-0000-0000-7004-000000000000/1 {{}} \n",
                                  utils::kProductFullVersion, newTag.substr(0, newTag.size() - 1)));
}

// Settings page ---------------------------------------------------------------------------------------------

TEST_F(ServerSettingsRoutesTest, SettingsDocumentShowsDefaultsAndMasksPasswords)
{
    // Stored in the credentials store and not in the policy rows, so the document has to fetch the
    // proxy's user name and password from there.
    ASSERT_TRUE(credentials.write(utils::CredentialKind::Proxy, std::string("proxy-user"), std::string("pr0xy-secret"),
                                  utils::CredentialsStore::Role::Server));
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.filterOutDatabaseEvents', '128'), "
                   "('Server.CertificateFileForWeb', '/etc/vq/certs/web.pfx')");
    configuration->synchronize();
    const httptest::RawReply reply = send("GET", "/FRONTEND/SERVER/SETTINGS", "", webtest::bobUuid);
    ASSERT_EQ(reply.status(), 200);
    // Searched in the raw reply, so the password would be found in whatever member it turned up.
    EXPECT_EQ(reply.body().find("pr0xy-secret"), std::string::npos);
    const JsonValuePtr document = parse(reply.body());
    EXPECT_EQ(at(document, "proxy.password"), "\"" + web::ServerInfoHandler::passwordMask + "\"");
    // The mask has a fixed length, so it does not tell how long the password is.
    EXPECT_EQ(web::ServerInfoHandler::passwordMask.size(), 50u);
    EXPECT_EQ(at(document, "proxy.username"), "\"proxy-user\"");
    EXPECT_EQ(at(document, "proxy.port"), "3128");
    // The setting holds a full path; the page gets the file name alone.
    EXPECT_EQ(at(document, "webCertificates.certFilenameForWeb"), "\"web.pfx\"");
    // No web certificate password was stored, so the field is empty and not masked. The page can
    // tell a missing password from a hidden one.
    EXPECT_EQ(at(document, "webCertificates.certPasswordForWeb"), "\"\"");
    // Comes from the storageDays field through the callback in services().
    EXPECT_EQ(at(document, "database.dbStorageDaysEventsProcesses"), "31");
    EXPECT_EQ(at(document, "server.eventStatistics.numOfBehavioralEvent"), "0");
    // The stored mask 128 is a single bit, 0x80. It turns on the DLL load filter and leaves the
    // WMI one off.
    EXPECT_EQ(at(document, "dataCollection.filterOutDatabaseEvents.filterOutDllLoadEvents"), "true");
    EXPECT_EQ(at(document, "dataCollection.filterOutDatabaseEvents.filterOutWmiEvents"), "false");
    EXPECT_EQ(at(document, "logging.trace_log_verbosity"), std::to_string(database.log.level()));

    // Without the server-settings feature only the server and instance sections are shown.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.EnabledFeatures', '7')");
    // Reads the new row in, so that the next request is answered with the narrower set of
    // features.
    configuration->synchronize();
    const JsonValuePtr narrow = parse(send("GET", "/FRONTEND/SERVER/SETTINGS").body());
    std::set<std::string> sections;
    for (const auto& [name, value] : narrow->asObject().members())
        sections.insert(name);
    EXPECT_EQ(sections, (std::set<std::string>{"instance", "server"}));

    // A mask outside the valid ones ends the request.
    database.query("UPDATE policy_config SET value = '32768' WHERE name = 'Server.filterOutDatabaseEvents'");
    // The features row is removed so that the full document is built again; the narrow one has no
    // data collection section in which the mask would be shown.
    database.query("DELETE FROM policy_config WHERE name = 'Server.EnabledFeatures'");
    configuration->synchronize();
    EXPECT_EQ(send("GET", "/FRONTEND/SERVER/SETTINGS").status(), 500);
}

TEST_F(ServerSettingsRoutesTest, RefusedSectionsChangeNothing)
{
    struct Case
    {
        // A body that must be refused, with the exact text that the page shows for it.
        const char* body;
        const char* message;
    };
    // 0 and 513 lie just outside the range 1...512. Two cases pair a refused section with a valid
    // one, to show that the valid one is not stored either. The top-level domain .invalid is
    // reserved and does not resolve, so that case does not depend on the network's name service.
    const Case cases[] = {
        {R"({"logging": {"changed": true, "trace_log_verbosity": 5}})",
         "Can't change logging level to new one identified by unknown code: 5"},
        {R"({"logging": {"changed": true, "trace_log_verbosity": -1}})",
         "Can't change logging level to new one identified by unknown code: -1"},
        {R"({"performance": {"changed": true, "numberOfDatabaseWritingThreads": 0}})",
         "Number of database writing threads must be in 1...512 range!"},
        {R"({"performance": {"changed": true, "numberOfDatabaseWritingThreads": 513}})",
         "Number of database writing threads must be in 1...512 range!"},
        // The logging section comes after the proxy section: a refused proxy keeps the valid level out too.
        {R"({"proxy": {"changed": true, "enabled": true, "address": "", "port": 3128, "username": "u",
                       "password": "p", "use_direct_connection_fallback": false},
             "logging": {"changed": true, "trace_log_verbosity": 1}})",
         "Host server cannot be left empty when \"Proxy Server\" is enabled!"},
        {R"({"performance": {"changed": true, "numberOfDatabaseWritingThreads": 40},
             "proxy": {"changed": true, "enabled": true, "address": "no-such-host.invalid", "port": 3128,
                       "username": "u", "password": "p", "use_direct_connection_fallback": false}})",
         "Host server is invalid! Please check if the name or IP address is correct!"},
    };
    for (const Case& c : cases)
    {
        // Taken anew for each case, because the audit store keeps the records of the earlier ones.
        const std::size_t recordsBefore = auditStore.records().size();
        const JsonValuePtr reply = save(c.body);
        // success and serverError are both false: the input was refused, and the server itself did
        // not fail.
        EXPECT_EQ(at(reply, "success"), "false") << c.body;
        EXPECT_EQ(at(reply, "serverError"), "false") << c.body;
        EXPECT_EQ(JsonValue::getPath(reply, "message")->text(), c.message) << c.body;
        EXPECT_EQ(at(reply, "restartRequired"), "false");
        // No row at all, so the 40 writing threads that came along with the bad proxy host were
        // not stored either.
        EXPECT_EQ(database.query("SELECT COUNT(*) FROM policy_config"), "0\n") << c.body;
        EXPECT_FALSE(stored("Server.LoggingLevel")) << c.body;
        // One record for the whole refused save, even where the body holds two sections.
        ASSERT_EQ(auditStore.records().size(), recordsBefore + 1) << c.body;
        EXPECT_EQ(auditStore.records().back().status, 2);
    }
    // The callbacks would run on a stored change, so empty lists show that no refused case got
    // that far.
    EXPECT_TRUE(poolRestarts.empty());
    EXPECT_TRUE(submittedMasks.empty());
    // The proxy cases send the password "p"; with its quotes it would appear in the log if a body
    // were written there.
    EXPECT_FALSE(database.log.contains("\"p\""));
}

TEST_F(ServerSettingsRoutesTest, SuccessfulSaveStoresPublishesAndTellsTheAgents)
{
    // Six sections are sent and five are marked as changed. 512 is the highest number of writing
    // threads allowed.
    const JsonValuePtr reply = save(R"({
        "performance": {"changed": true, "numberOfDatabaseWritingThreads": 512},
        "database": {"changed": true, "dbStorageDaysEventsProcesses": 40, "dbStorageDaysAlarmsModules": 400,
                     "runFullPurgeImmediately": false},
        "logging": {"changed": true, "trace_log_verbosity": 2},
        "instance": {"changed": true, "instanceName": "Zoë's server"},
        "webCertificates": {"changed": false},
        "dataCollection": {"changed": true, "filterProcessesWithoutEvents": true, "filterOutDatabaseEvents": {
            "filterOutFilesystemEvents": true, "filterOutRegistryEvents": true, "filterOutTCPEvents": true,
            "filterOutHTTPEvents": true, "filterOutDNSEvents": true, "filterOutCodeInjectionEvents": true,
            "filterOutOpenProcessEvents": true, "filterOutUserActivityEvents": true, "filterOutAmsiEvents": true,
            "filterOutWmiEvents": true, "filterOutDllLoadEvents": true, "filterOutDriverEvents": true,
            "filterOutModuleDropEvents": true, "filterOutSystemApiCallEvents": true,
            "filterOutBehavioralEvents": true}}})");
    // No restart is required, since the new number of threads goes to the running pool through the
    // callback checked below.
    EXPECT_EQ(JsonValue::write(reply.get()),
              R"({"message":"","restartRequired":false,"serverError":false,"success":true})");
    // Written to the database's policy rows by the publication.
    EXPECT_EQ(database.query("SELECT CONCAT(name, '=', value) FROM policy_config ORDER BY name"),
              "Server.FilterProcessesWithoutEvents=1\nServer.InstanceName=Zoë's server\nServer.LoggingLevel=2\n"
              "Server.filterOutDatabaseEvents=4294967295\nServer.queueThreadCount=512\n");
    // The pool is restarted once, with the new number of threads.
    EXPECT_EQ(poolRestarts, std::vector<std::size_t>{512});
    // The storage periods are not among the policy rows above; they are handed over through
    // setStorageDays.
    EXPECT_EQ(storageDays.eventsAndProcesses, 40);
    EXPECT_EQ(storageDays.alarmsAndModules, 400);
    // The changed filters count as one change to the rules' evaluation.
    EXPECT_EQ(rulesChanges, 1);
    EXPECT_FALSE(database.log.contains("Cannot raise the rules revision"));
    // With all fifteen filters set the mask is 0xFFFFFFFF, the same number as the 4294967295 in
    // the policy row, and not just fifteen bits.
    EXPECT_EQ(submittedMasks, std::vector<std::uint32_t>{0xFFFFFFFF});
    std::set<std::int64_t> audited;
    for (const ah::ActionHistoryRecord& record : auditStore.records())
    {
        EXPECT_EQ(record.status, 0);
        audited.insert(record.objectId);
    }
    // Five different ids for the five changed sections. The certificate section with changed set
    // to false leaves no record.
    EXPECT_EQ(audited, (std::set<std::int64_t>{4, 5, 9, 10, 12}));

    // The same filters again change nothing that the agents must hear of.
    const JsonValuePtr again = save(R"({"dataCollection": {"changed": true, "filterProcessesWithoutEvents": true,
        "filterOutDatabaseEvents": {"filterOutFilesystemEvents": true, "filterOutRegistryEvents": true,
        "filterOutTCPEvents": true, "filterOutHTTPEvents": true, "filterOutDNSEvents": true,
        "filterOutCodeInjectionEvents": true, "filterOutOpenProcessEvents": true,
        "filterOutUserActivityEvents": true, "filterOutAmsiEvents": true, "filterOutWmiEvents": true,
        "filterOutDllLoadEvents": true, "filterOutDriverEvents": true, "filterOutModuleDropEvents": true,
        "filterOutSystemApiCallEvents": true, "filterOutBehavioralEvents": true}}})");
    // This body has no database section and still succeeds, because the mask is the same as the
    // stored one.
    EXPECT_EQ(at(again, "success"), "true");
    EXPECT_EQ(rulesChanges, 1);

    // A changed mask needs the storage period of the database section to check the disk.
    const JsonValuePtr missing = save(R"({"dataCollection": {"changed": true, "filterProcessesWithoutEvents": false,
        "filterOutDatabaseEvents": {"filterOutFilesystemEvents": false, "filterOutRegistryEvents": true,
        "filterOutTCPEvents": true, "filterOutHTTPEvents": true, "filterOutDNSEvents": true,
        "filterOutCodeInjectionEvents": true, "filterOutOpenProcessEvents": true,
        "filterOutUserActivityEvents": true, "filterOutAmsiEvents": true, "filterOutWmiEvents": true,
        "filterOutDllLoadEvents": true, "filterOutDriverEvents": true, "filterOutModuleDropEvents": true,
        "filterOutSystemApiCallEvents": true, "filterOutBehavioralEvents": true}}})");
    // The mask differs now and the database section is missing, so the save fails as a server
    // error rather than as refused input.
    EXPECT_EQ(at(missing, "serverError"), "true");
    // The request asked for false; the value from the first save is still there.
    EXPECT_EQ(stored("Server.FilterProcessesWithoutEvents"), "1");
    EXPECT_TRUE(database.log.contains("The requested field can not be found: database"));
}

TEST_F(ServerSettingsRoutesTest, ProxyPasswordIsKeptByItsMaskAndClearedWhenDisabled)
{
    // The password is put in as a separate argument, so that the next step can find it in the
    // finished text and exchange it for the mask.
    const std::string enabled = fmt::format(
        R"({{"proxy": {{"changed": true, "enabled": true, "address": "127.0.0.1", "port": 8080, "username": "pu",
             "password": "{}", "use_direct_connection_fallback": true}}}})",
        "first-s3cret");
    EXPECT_EQ(at(save(enabled), "success"), "true");
    std::string user;
    std::string secret;
    ASSERT_TRUE(credentials.read(utils::CredentialKind::Proxy, user, secret, utils::CredentialsStore::Role::Server));
    // Compared in the store itself, because the settings document would show the mask.
    EXPECT_EQ(secret, "first-s3cret");
    EXPECT_EQ(stored("Proxy.Port"), "8080");

    // The mask that the page was shown comes back: the stored password stays.
    std::string masked = enabled;
    // 12 is the length of first-s3cret, so exactly the password is replaced and the rest of the
    // body stays the same.
    masked.replace(masked.find("first-s3cret"), 12, web::ServerInfoHandler::passwordMask);
    EXPECT_EQ(at(save(masked), "success"), "true");
    ASSERT_TRUE(credentials.read(utils::CredentialKind::Proxy, user, secret, utils::CredentialsStore::Role::Server));
    // If the mask were taken as a new password, the store would now hold the mask's characters.
    EXPECT_EQ(secret, "first-s3cret");

    // With the proxy disabled an empty address is accepted, which is refused when it is enabled.
    // The password sent along is not stored.
    EXPECT_EQ(at(save(R"({"proxy": {"changed": true, "enabled": false, "address": "", "port": 8080,
        "username": "pu", "password": "ignored", "use_direct_connection_fallback": false}})"),
                 "success"),
              "true");
    ASSERT_TRUE(credentials.read(utils::CredentialKind::Proxy, user, secret, utils::CredentialsStore::Role::Server));
    // The read still succeeds, so the entry remains and its password is empty.
    EXPECT_EQ(secret, "");
    EXPECT_EQ(stored("Proxy.Enabled"), "false");
    // Covers the three saves above: none of them wrote the password to the log.
    EXPECT_FALSE(database.log.contains("first-s3cret"));
}

TEST_F(ServerSettingsRoutesTest, SaveThatCannotBeStoredPutsBackWhatItWrote)
{
    // Without a credentials store the proxy password cannot be stored: the proxy settings staged before it
    // and the instance name of the same save are undone.
    web::ServerInfoHandler::Services settings = services();
    settings.credentials = nullptr;
    rebind(settings);
    // An earlier value, so that the test can tell putting back from removing: Proxy.Address had
    // one, while the other settings below had none.
    configuration->policyUnit()->setValue("Proxy.Address", std::string_view("old.proxy"));
    // The disabled proxy is accepted as input, so the save gets as far as storing the password and
    // fails there.
    const JsonValuePtr reply = save(R"({
        "proxy": {"changed": true, "enabled": false, "address": "new.proxy", "port": 1, "username": "u",
                  "use_direct_connection_fallback": false},
        "instance": {"changed": true, "instanceName": "renamed"}})");
    EXPECT_EQ(at(reply, "serverError"), "true");
    // The old value is back, not the new one and not an empty setting.
    EXPECT_EQ(stored("Proxy.Address"), "old.proxy");
    // Settings that did not exist before must be absent again, rather than left with an empty
    // value.
    EXPECT_FALSE(stored("Proxy.Enabled"));
    EXPECT_FALSE(stored("Server.InstanceName"));
    // The agents are not told of a save that was undone.
    EXPECT_TRUE(submittedMasks.empty());
    EXPECT_TRUE(database.log.contains("Failed writing server settings"));
}

TEST_F(ServerSettingsRoutesTest, OnePurgeRunsAtATimeAndTheSaveSucceedsEitherWay)
{
    std::mutex mutex;
    std::condition_variable changed;
    int purgesStarted = 0;
    bool release = false;
    web::ServerInfoHandler::Services settings = services();
    // The purge reports that it has started and then blocks until release is set, so the test
    // decides how long it runs. It uses this test's locals and has to end before they do.
    settings.runFullPurge = [&] {
        std::unique_lock lock(mutex);
        ++purgesStarted;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    };
    rebind(settings);
    // The storage periods equal the present 31 and 365, so this save is about the purge alone.
    const std::string purge = R"({"database": {"changed": true, "dbStorageDaysEventsProcesses": 31,
        "dbStorageDaysAlarmsModules": 365, "runFullPurgeImmediately": true},
        "dataCollection": {"changed": false, "filterOutDatabaseEvents": {"filterOutFilesystemEvents": false,
        "filterOutRegistryEvents": false, "filterOutTCPEvents": false, "filterOutHTTPEvents": false,
        "filterOutDNSEvents": false, "filterOutCodeInjectionEvents": false, "filterOutOpenProcessEvents": false,
        "filterOutUserActivityEvents": false, "filterOutAmsiEvents": false, "filterOutWmiEvents": false,
        "filterOutDllLoadEvents": false, "filterOutDriverEvents": false, "filterOutModuleDropEvents": false,
        "filterOutSystemApiCallEvents": false, "filterOutBehavioralEvents": false}}})";
    // The reply arrives while the purge is blocked, so the save does not wait for it.
    EXPECT_EQ(at(save(purge), "success"), "true");
    {
        std::unique_lock lock(mutex);
        // Waits until the purge is really running. Otherwise the second save could come before the
        // first purge began, and the test would prove nothing.
        changed.wait(lock, [&] { return purgesStarted == 1; });
    }
    // The second save succeeds as well; that its purge was not started is told in the log and not
    // in the reply.
    EXPECT_EQ(at(save(purge), "success"), "true");
    EXPECT_TRUE(database.log.contains("Purge couldn't be started - another purge is already running"));
    {
        // Changed under the mutex that the purge waits with, so that the wake-up cannot be missed.
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    // The handler waits for its purge when it goes.
    rebind();
    // Read without the lock, because the purge has ended with its handler. The count is still 1,
    // so the second request was dropped and not queued.
    EXPECT_EQ(purgesStarted, 1);
}

TEST_F(ServerSettingsRoutesTest, DiskSpaceDecidesLongerStoragePeriods)
{
    // Asks for 90 days in place of 31 and turns on one filter, the DLL load one. The
    // dataCollection section has no changed member, but its filters are still used for the disk
    // check.
    const std::string longer = R"({"database": {"changed": true, "dbStorageDaysEventsProcesses": 90,
        "dbStorageDaysAlarmsModules": 365, "runFullPurgeImmediately": false},
        "dataCollection": {"filterOutDatabaseEvents": {"filterOutFilesystemEvents": false,
        "filterOutRegistryEvents": false, "filterOutTCPEvents": false, "filterOutHTTPEvents": false,
        "filterOutDNSEvents": false, "filterOutCodeInjectionEvents": false, "filterOutOpenProcessEvents": false,
        "filterOutUserActivityEvents": false, "filterOutAmsiEvents": false, "filterOutWmiEvents": false,
        "filterOutDllLoadEvents": true, "filterOutDriverEvents": false, "filterOutModuleDropEvents": false,
        "filterOutSystemApiCallEvents": false, "filterOutBehavioralEvents": false}}})";
    // What the handler asked the disk check: the mask and the number of days of each call.
    std::vector<std::pair<std::uint32_t, std::int32_t>> asked;
    // No room, and 3221225472 bytes (3 times 2 to the power of 30) needed, which the message shows
    // as 3GB.
    web::ServerInfoHandler::DiskCheck answer{false, 3ull << 30};
    web::ServerInfoHandler::Services settings = services();
    // Takes answer by reference, so assigning it further down changes the reply without another
    // rebind.
    settings.checkDiskSpace = [&](da::IDatabaseServerData&, da::IPurgeData&, std::uint32_t mask, std::int32_t days) {
        asked.emplace_back(mask, days);
        return answer;
    };
    rebind(settings);
    const JsonValuePtr refused = save(longer);
    EXPECT_EQ(JsonValue::getPath(refused, "message")->text(),
              "Not enough free disk space. Additional 3GB of space is required to extend the event storage period.");
    EXPECT_EQ(storageDays.eventsAndProcesses, 31);
    // The check was asked once, with the mask and the days of the request: 0x80 is the DLL load
    // bit, and 90 the new period.
    EXPECT_EQ(asked, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{0x80, 90}}));

    // Room on this machine's database: stored, and the database's periods follow.
    answer = {true, 3ull << 30};
    // The same body as before, so the only difference is the answer of the disk check.
    const JsonValuePtr accepted = save(longer);
    EXPECT_EQ(at(accepted, "success"), "true");
    EXPECT_EQ(storageDays.eventsAndProcesses, 90);
    EXPECT_TRUE(database.log.contains("Detected that user changed number of storage days (Event and Processes)"));
    // The period also had to be stored in the real database, and that did not fail.
    EXPECT_FALSE(database.log.contains("Cannot store the storage periods"));
}

// A database on another machine: the page asks for room on that server. A database that refuses the new
// periods keeps the old ones, there and here, while the save itself succeeds.
TEST_F(ServerSettingsRoutesTest, RemoteDatabaseAsksForRoomAndARefusedPeriodKeepsTheOldOne)
{
    // This local hides the fixture's member of the same name: within this test server is the fake,
    // while rebind and save still use the listener.
    const auto server = std::make_shared<vqtest::FakeDatabaseServerData>();
    server->script.answer("isDbServerLocal", false);
    const auto storage = std::make_shared<vqtest::FakePurgeData>();
    // Storing the periods fails, while the disk check below says that there is room.
    storage->script.refuse("updateStorageDays");
    web::ServerInfoHandler::Services settings = services();
    // Returns the same two fakes whenever the handler asks, so the addresses can be compared
    // below.
    settings.dataAccess.storage = [server, storage] {
        return std::tuple<std::shared_ptr<da::IDatabaseServerData>, std::shared_ptr<da::IPurgeData>>{server, storage};
    };
    // Records the addresses that the check was called with, to show that it works on the areas
    // from this supplier.
    std::vector<std::pair<da::IDatabaseServerData*, da::IPurgeData*>> checkedOn;
    settings.checkDiskSpace = [&](da::IDatabaseServerData& onServer, da::IPurgeData& onStorage, std::uint32_t,
                                  std::int32_t) {
        checkedOn.emplace_back(&onServer, &onStorage);
        return web::ServerInfoHandler::DiskCheck{true, 3ull << 30};
    };
    rebind(settings);
    const JsonValuePtr reply = save(R"({"database": {"changed": true, "dbStorageDaysEventsProcesses": 90,
        "dbStorageDaysAlarmsModules": 365, "runFullPurgeImmediately": false},
        "dataCollection": {"filterOutDatabaseEvents": {"filterOutFilesystemEvents": false,
        "filterOutRegistryEvents": false, "filterOutTCPEvents": false, "filterOutHTTPEvents": false,
        "filterOutDNSEvents": false, "filterOutCodeInjectionEvents": false, "filterOutOpenProcessEvents": false,
        "filterOutUserActivityEvents": false, "filterOutAmsiEvents": false, "filterOutWmiEvents": false,
        "filterOutDllLoadEvents": true, "filterOutDriverEvents": false, "filterOutModuleDropEvents": false,
        "filterOutSystemApiCallEvents": false, "filterOutBehavioralEvents": false}},
        "instance": {"changed": true, "instanceName": "remote"}})");
    // A success that still carries a message: for a database elsewhere the page is asked to make
    // sure of the room.
    EXPECT_EQ(at(reply, "success"), "true");
    EXPECT_EQ(JsonValue::getPath(reply, "message")->text(),
              "Additional space is required for event storage in a database.\nPlease make sure you have at least "
              "3GB of extra space on a database server.");
    const std::vector<std::pair<da::IDatabaseServerData*, da::IPurgeData*>> expected{{server.get(), storage.get()}};
    EXPECT_EQ(checkedOn, expected);
    // Tried once and not repeated after the refusal.
    EXPECT_EQ(storage->script.count("updateStorageDays"), 1u);
    EXPECT_TRUE(database.log.contains("Cannot store the storage periods"));
    // The database kept its old period, so the server keeps 31 too; otherwise the two would
    // disagree.
    EXPECT_EQ(storageDays.eventsAndProcesses, 31);
    // The refused period does not undo the other section of the same save.
    EXPECT_EQ(stored("Server.InstanceName"), "remote");
}

TEST_F(ServerSettingsRoutesTest, InstanceNameIsClearedOnlyWhereThePageStoredIt)
{
    // Stores a name first, so that the following save has a setting to clear.
    EXPECT_EQ(at(save(R"({"instance": {"changed": true, "instanceName": "lab"}})"), "success"), "true");
    EXPECT_EQ(at(save(R"({"instance": {"changed": true, "instanceName": ""}})"), "success"), "true");
    // An empty name removes the setting instead of storing an empty text.
    EXPECT_FALSE(stored("Server.InstanceName"));
    const JsonValuePtr second = save(R"({"instance": {"changed": true, "instanceName": ""}})");
    // The setting is gone by now, and clearing it a second time is a server error. This differs
    // from deleting a configuration value, which succeeds when repeated.
    EXPECT_EQ(at(second, "serverError"), "true");
}

TEST_F(ServerSettingsRoutesTest, SettingsSaveRefusesMalformedBodiesAndOutsiders)
{
    // A body of blanks is refused like a malformed one, with 400 and not with a settings reply.
    EXPECT_EQ(send("POST", "/FRONTEND/SERVER/SETTINGS", "  ").status(), 400);
    // The JSON breaks off inside the password, so an error message that quoted the body would
    // carry it into the log.
    EXPECT_EQ(send("POST", "/FRONTEND/SERVER/SETTINGS", R"({"proxy": {"password": "leak)").status(), 400);
    EXPECT_FALSE(database.log.contains("leak"));
    // The body would be accepted from alice, as the next request shows, so the 403 is about the
    // right alone.
    EXPECT_EQ(send("POST", "/FRONTEND/SERVER/SETTINGS", "{}", webtest::bobUuid).status(), 403);
    // Nothing changed: still a success, with the agents told again.
    EXPECT_EQ(at(save("{}"), "success"), "true");
    // One job from four requests: the three refused ones submitted none. Its mask is 0, as no
    // filter has been stored in this test.
    EXPECT_EQ(submittedMasks, std::vector<std::uint32_t>{0});
}

// The agents' job --------------------------------------------------------------------------------------------

TEST(ServerInfoJobTest, AnswersAgentsWithAnOutdatedView)
{
    // The version that the job compares with, so that the first case is up to date in both
    // members.
    const std::string version(utils::productVersion());
    struct Case
    {
        std::string body;
        bool answered;
    };
    // The job is made with mask 128. An agent with the same mask and version gets no answer; one
    // that differs in either does. A member of the wrong type, such as the text "1" for the mask,
    // does not count as a difference, and neither does an empty object.
    const Case cases[] = {
        {fmt::format(R"({{"FilterOutDatabaseEvents": 128, "serverVersionInfo": "{}"}})", version), false},
        {fmt::format(R"({{"FilterOutDatabaseEvents": 1, "serverVersionInfo": "{}"}})", version), true},
        {R"({"FilterOutDatabaseEvents": 128, "serverVersionInfo": "1.0.0"})", true},
        {R"({"FilterOutDatabaseEvents": "1"})", false},
        {R"({"serverVersionInfo": 3})", false},
        {"{}", false},
    };
    for (const Case& c : cases)
    {
        // A new connection for each case, so that a reply from an earlier one cannot be taken for
        // this one's.
        auto connection = std::make_shared<webtest::FakeConnection>();
        EXPECT_EQ(application::makeServerInfoJob(128)(connection, c.body, 7, "pc"), c.answered) << c.body;
        if (!c.answered)
        {
            // Returning false must also mean that nothing was sent.
            EXPECT_FALSE(connection->isReplied()) << c.body;
            continue;
        }
        // Parsed and written again, so that the comparison does not depend on spacing. The reply
        // carries both current values, whichever of them was out of date.
        EXPECT_EQ(
            JsonValue::write(parse(connection->currentReply().value().content.at(0)).get()),
            fmt::format(R"({{"serverInfo":{{"FilterOutDatabaseEvents":128,"serverVersionInfo":"{}"}}}})", version));
    }
}

}  // namespace

// Certificates ------------------------------------------------------------------------------------------------

class CertificateSettingsTest : public ServerSettingsRoutesTest
{
protected:
    // Sets up a server that already has a certificate, its password and a folder for authorities.
    // The base constructor has loaded the configuration before these rows exist, hence the
    // synchronize at the end.
    void SetUp() override
    {
        std::filesystem::create_directories(certificates);
        std::filesystem::create_directories(caStore);
        current = makePkcs12(made.path(), "/CN=current-host", "subjectAltName=DNS:localhost", "current-pw");
        // The temporary stream is closed at the end of the statement, so the file is complete when
        // the server reads it.
        std::ofstream(certificates / "current.pfx", std::ios::binary) << current;
        // The archive and this password belong together: without it the listener could not open
        // the certificate.
        ASSERT_TRUE(credentials.write(utils::CredentialKind::WebCertificate, std::string(), std::string("current-pw"),
                                      utils::CredentialsStore::Role::Server));
        // The setting holds the full path, and its folder is where uploads are expected to be
        // written.
        database.query(fmt::format("INSERT INTO policy_config (name, value) VALUES "
                                   "('Server.CertificateFileForWeb', '{}'), ('Server.CertsCaStorePath', '{}')",
                                   (certificates / "current.pfx").string(), caStore.string()));
        configuration->synchronize();
    }

    // The subject of the certificate that a web console listener built from the stored settings presents,
    // as the server builds it at its next start.
    std::string servedSubject()
    {
        // Reads the stored settings afresh, so the result shows what has been saved and not what
        // the running test listener uses.
        application::SecureListenerSettings listener =
            application::Configuration::load(*configuration, &credentials, 2).webConsoleListener;
        // Port 0 lets the system pick a free one, and localPort() then tells which.
        listener.port = 0;
        listener.bindAddress = "127.0.0.1";
        web::AsioServerSecure secure(database.log, application::toSecureListenerConfiguration(listener, std::nullopt),
                                     nullptr, vqtest::realTime(), "SecureFrontendServer");
        EXPECT_TRUE(secure.start());
        std::string output;
        // The input from /dev/null makes the client end after the handshake, and the second
        // command prints the subject of the certificate it received. The return code is not
        // checked: after a failed handshake the host name is missing from the output, and the
        // callers' search for it fails.
        httptest::runCommand(fmt::format("openssl s_client -connect 127.0.0.1:{} -servername localhost </dev/null "
                                         "2>/dev/null | openssl x509 -noout -subject",
                                         secure.localPort()),
                             output);
        secure.stop();
        return output;
    }

    // Kept apart from the server's folders, so that the files the openssl tool leaves here do not
    // appear when those are listed.
    vqtest::TempDir made{"vq-settings-made"};
    vqtest::TempDir folder{"vq-settings-certificates"};
    std::filesystem::path certificates = folder.path() / "certs";
    std::filesystem::path caStore = folder.path() / "ca";
    // The bytes of the first archive, for checking that a failed upload puts the same file back.
    std::string current;
};

TEST_F(CertificateSettingsTest, UploadedCertificateIsServedAfterTheRestart)
{
    // Confirms the starting point, so that a later change of subject can only come from the
    // upload.
    EXPECT_NE(servedSubject().find("current-host"), std::string::npos);
    const std::string uploaded = makePkcs12(made.path(), "/CN=uploaded-host", "subjectAltName=DNS:localhost", "new-pw");
    // The name has a space, a comma and an extension in capitals, and must be accepted and kept as
    // it is.
    const JsonValuePtr reply = save(webCertificateSection(uploaded, "Uploaded Web,1.PFX", "new-pw"));
    EXPECT_EQ(JsonValue::write(reply.get()),
              R"({"message":"","restartRequired":true,"serverError":false,"success":true})");
    // The new file replaced the old one under its own name; nothing else is left in the folder.
    EXPECT_EQ(folderNames(certificates), std::set<std::string>{"Uploaded Web,1.PFX"});
    EXPECT_EQ(fileBytes(certificates / "Uploaded Web,1.PFX"), uploaded);
    // The stored path points to the new name in the same folder as before.
    EXPECT_EQ(stored("Server.CertificateFileForWeb"), (certificates / "Uploaded Web,1.PFX").string());
    std::string user;
    std::string secret;
    ASSERT_TRUE(
        credentials.read(utils::CredentialKind::WebCertificate, user, secret, utils::CredentialsStore::Role::Server));
    EXPECT_EQ(secret, "new-pw");
    // One save of one section leaves one record.
    ASSERT_EQ(auditStore.records().size(), 1u);
    EXPECT_EQ(auditStore.records().back().objectId, 1);
    EXPECT_EQ(auditStore.records().back().status, 0);
    // Shows that file, path and password fit together, since the listener could not start with a
    // wrong combination.
    EXPECT_NE(servedSubject().find("uploaded-host"), std::string::npos);
    EXPECT_FALSE(database.log.contains("new-pw"));

    // The mask stands for the stored password; the same name is replaced in place.
    const std::string again = makePkcs12(made.path(), "/CN=again-host", "subjectAltName=DNS:localhost", "new-pw");
    // The new archive is made with the same password, so the mask has to be turned back into
    // new-pw for it to open.
    const JsonValuePtr masked =
        save(webCertificateSection(again, "Uploaded Web,1.PFX", web::ServerInfoHandler::passwordMask));
    EXPECT_EQ(at(masked, "success"), "true") << JsonValue::write(masked.get());
    EXPECT_EQ(folderNames(certificates), std::set<std::string>{"Uploaded Web,1.PFX"});
    // The name and the settings are unchanged, so the new subject proves that the file's content
    // was replaced.
    EXPECT_NE(servedSubject().find("again-host"), std::string::npos);
}

TEST_F(CertificateSettingsTest, RefusedUploadsChangeNothingAndLeaveNoFiles)
{
    // Good in itself, so the cases that use it are refused for the name or the password sent along
    // with it.
    const std::string valid = makePkcs12(made.path(), "/CN=valid-host", "subjectAltName=DNS:localhost", "pw");
    const std::string wildcard = makePkcs12(made.path(), "/CN=wild-host", "subjectAltName=DNS:*", "pw");
    // Has an acceptable alternative name, so the refusal is about the asterisk in the common name.
    const std::string wildcardName = makePkcs12(made.path(), "/CN=*", "subjectAltName=IP:127.0.0.1", "pw");
    const std::string noAltName = makePkcs12(made.path(), "/CN=plain-host", "", "pw");
    struct Case
    {
        // The body to send, and the reason why it is refused, which is printed when the case
        // fails.
        std::string body;
        const char* why;
    };
    // Each case has one fault. "../web.pfx" would leave the certificates folder, and "web.pfx.exe"
    // contains the right extension but does not end with it.
    const Case cases[] = {
        {webCertificateSection(valid, "web.p12", "pw"), "extension"},
        {webCertificateSection(valid, "../web.pfx", "pw"), "folder"},
        {webCertificateSection(valid, "web.pfx.exe", "pw"), "further extension"},
        {webCertificateSection(valid, "web.pfx", "wrong"), "password"},
        {webCertificateSection(wildcard, "web.pfx", "pw"), "wildcard DNS name"},
        {webCertificateSection(wildcardName, "web.pfx", "pw"), "wildcard common name"},
        {webCertificateSection(noAltName, "web.pfx", "pw"), "no alternative name"},
        {webCertificateSection("not a certificate", "web.pfx", "pw"), "not PKCS#12"},
        {R"({"webCertificates": {"changed": true, "certFileDataForWeb": "@@@", "certFilenameForWeb": "web.pfx",
             "certPasswordForWeb": "pw"}})",
         "not Base64"},
    };
    for (const Case& c : cases)
    {
        const JsonValuePtr reply = save(c.body);
        EXPECT_EQ(at(reply, "success"), "false") << c.why;
        EXPECT_EQ(at(reply, "serverError"), "false") << c.why;
        // The same message for each case, so the reply does not say which check failed; the log
        // does.
        EXPECT_EQ(JsonValue::getPath(reply, "message")->text(),
                  "Web certificate not saved! Please check the file format and the password!")
            << c.why;
        // Neither the refused file nor a temporary one remains beside the current certificate.
        EXPECT_EQ(folderNames(certificates), std::set<std::string>{"current.pfx"}) << c.why;
        EXPECT_EQ(stored("Server.CertificateFileForWeb"), (certificates / "current.pfx").string()) << c.why;
    }
    // These two texts are in the log only, which is where a maintainer can find the reason for a
    // refusal.
    EXPECT_TRUE(database.log.contains("Certificate not valid"));
    EXPECT_TRUE(database.log.contains("asterisk"));

    // Without the data member the section is not there: no change, no record.
    const std::size_t records = auditStore.records().size();
    // The member certFileDataForWeb is missing, so the section is passed over although it is
    // marked as changed.
    EXPECT_EQ(at(save(R"({"webCertificates": {"changed": true, "certFilenameForWeb": "web.pfx",
                                              "certPasswordForWeb": "pw"}})"),
                 "success"),
              "true");
    EXPECT_EQ(auditStore.records().size(), records);

    // A setting that holds the file itself has no folder for a new one.
    database.query("UPDATE policy_config SET value = 'base64:AAAA' WHERE name = 'Server.CertificateFileForWeb'");
    // The agents' certificate is set in the same way, so that both kinds of upload meet a setting
    // without a folder.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.CertificateFileForAgents', 'base64:AAAA')");
    configuration->synchronize();
    const JsonValuePtr web = save(webCertificateSection(valid, "web.pfx", "pw"));
    // The two kinds differ: a web certificate that cannot be written is reported with a message
    // and serverError false, the agents' one further down with serverError true.
    EXPECT_EQ(at(web, "serverError"), "false");
    EXPECT_EQ(JsonValue::getPath(web, "message")->text(), "Failed writing web certificate");
    const JsonValuePtr agents = save(fmt::format(
        R"({{"serverCertificates": {{"changed": true, "certFileDataForAgents": "{}", "certFilenameForAgents":
             "agents.pfx", "certPasswordForAgents": "pw", "authoritiesCerts": []}}}})",
        utils::encodeBase64(valid)));
    EXPECT_EQ(at(agents, "serverError"), "true");
    EXPECT_TRUE(database.log.contains("Failed writing server certificate"));
    // The file from the beginning is still alone in the folder, although the setting no longer
    // names it.
    EXPECT_EQ(folderNames(certificates), std::set<std::string>{"current.pfx"});
}

TEST_F(CertificateSettingsTest, CertificateThatCannotBeStoredIsPutBack)
{
    // Without a credentials store the password cannot be stored: the file goes back as it was.
    web::ServerInfoHandler::Services settings = services();
    // The archive and its password are valid, so the save fails only when the password has to be
    // stored, after the input has been checked.
    settings.credentials = nullptr;
    rebind(settings);
    const std::string uploaded = makePkcs12(made.path(), "/CN=uploaded-host", "subjectAltName=DNS:localhost", "pw");
    // The two names need different undoing: current.pfx is the name of the existing file, whose
    // old content must be back, while other.pfx must not remain as a second file.
    for (const char* name : {"current.pfx", "other.pfx"})
    {
        EXPECT_EQ(at(save(webCertificateSection(uploaded, name, "pw")), "serverError"), "true") << name;
        EXPECT_EQ(folderNames(certificates), std::set<std::string>{"current.pfx"}) << name;
        // Compares the content, since a file with the right name could still hold the uploaded
        // bytes.
        EXPECT_EQ(fileBytes(certificates / "current.pfx"), current) << name;
        EXPECT_EQ(stored("Server.CertificateFileForWeb"), (certificates / "current.pfx").string()) << name;
    }
}

TEST_F(CertificateSettingsTest, AuthorityCertificatesAreCheckedWrittenAndCleared)
{
    std::string first;
    std::string second;
    // The DER bytes are what the test uploads; the returned archive is not needed.
    makePkcs12(made.path(), "/CN=First CA", "basicConstraints=critical,CA:TRUE", "pw", &first);
    makePkcs12(made.path(), "/CN=Second CA", "basicConstraints=critical,CA:TRUE", "pw", &second);
    // Builds the section from pairs of name and content. The comma is put before each element but
    // the first, so an empty vector gives a valid empty list.
    const auto section = [](const std::vector<std::pair<std::string, std::string>>& files) {
        std::string list;
        for (const auto& [name, bytes] : files)
            list += fmt::format(R"({}{{"name": "{}", "data": "{}"}})", list.empty() ? "" : ",", name,
                                utils::encodeBase64(bytes));
        return fmt::format(R"({{"serverCertificates": {{"changed": true, "authoritiesCerts": [{}]}}}})", list);
    };

    // A refused element keeps every element of the request out, also those before it.
    const JsonValuePtr badName = save(section({{"first.der", first}, {"second.pem", second}}));
    // second.pem is refused for its extension, although its content is a valid certificate.
    EXPECT_EQ(JsonValue::getPath(badName, "message")->text(),
              "Invalid authority certificate name! Only .pfx and .der extensions are accepted and following special "
              "characters: _ = - . ,");
    const JsonValuePtr notCertificate = save(section({{"first.der", first}, {"junk.der", "junk"}}));
    EXPECT_EQ(at(notCertificate, "success"), "false");
    // The message names the file at fault, since a request can hold several.
    EXPECT_NE(JsonValue::getPath(notCertificate, "message")->text().find("junk.der"), std::string::npos);
    // first.der was valid and came first in both requests, and still was not written.
    EXPECT_TRUE(folderNames(caStore).empty());

    // The last of two files of the same name wins.
    const JsonValuePtr stored = save(section({{"first.der", first}, {"same.der", first}, {"same.der", second}}));
    // New authority certificates take effect with a restart, unlike the settings that the handler
    // hands to the running server.
    EXPECT_EQ(JsonValue::write(stored.get()),
              R"({"message":"","restartRequired":true,"serverError":false,"success":true})");
    EXPECT_EQ(folderNames(caStore), (std::set<std::string>{"first.der", "same.der"}));
    // Both elements were accepted under one name, and the file holds the bytes of the later one.
    EXPECT_EQ(fileBytes(caStore / "same.der"), second);
    EXPECT_EQ(auditStore.records().back().objectId, 3);

    // An empty list applies nothing.
    const std::size_t records = auditStore.records().size();
    // Nothing was written, so no restart is asked for.
    EXPECT_EQ(at(save(section({})), "restartRequired"), "false");
    EXPECT_EQ(auditStore.records().size(), records);

    // Emptying the store needs the right to change settings, and records its own audit entry.
    EXPECT_EQ(send("POST", "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE", "", webtest::bobUuid).status(), 403);
    // The refused request must not have removed anything.
    EXPECT_EQ(folderNames(caStore).size(), 2u);
    // A folder within a folder, so that clearing has to remove whole trees and not just files.
    std::filesystem::create_directories(caStore / "nested" / "deeper");
    const httptest::RawReply cleared = send("POST", "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE");
    ASSERT_EQ(cleared.status(), 200);
    EXPECT_EQ(JsonValue::write(parse(cleared.body()).get()),
              R"({"message":"","restartRequired":true,"serverError":false,"success":true})");
    // The store folder itself must survive, because listing a missing folder would throw here.
    EXPECT_TRUE(folderNames(caStore).empty());
    EXPECT_EQ(auditStore.records().back().objectId, 8);
    EXPECT_EQ(auditStore.records().back().status, 0);

    // Without a store folder neither the section nor the clearing can work.
    std::filesystem::remove(caStore);
    // The certificate is the same one that was accepted earlier, so the failure comes from the
    // missing folder. It is not created on the way.
    EXPECT_EQ(at(save(section({{"first.der", first}})), "serverError"), "true");
    // Clearing answers with a real 500, whereas a failed save is reported in the body of a 200
    // reply.
    EXPECT_EQ(send("POST", "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE").status(), 500);
    EXPECT_EQ(auditStore.records().back().objectId, 8);
    // The failed clearing is recorded under the same id 8 as the successful one, with status 2 in
    // place of 0.
    EXPECT_EQ(auditStore.records().back().status, 2);
}
