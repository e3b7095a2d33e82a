/*
 * Runs the server application inside the test program against a real MariaDB schema and checks
 * what it does from initialisation to shutdown. For each start the fixture writes an ini file,
 * builds the essential server objects from it and passes createApplication a set of seams, through
 * which a test can replace the console connector, the rule installer, the policy engine or the
 * module update task. The outcome is then read from the recorded initialisation steps, the
 * application's accessors, HTTP replies, database rows and the log folder. The finished log may be
 * read only after the application and then the objects have been released. Database, folder,
 * observer and stop event last for a whole test, so a second start sees what the first one stored.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <gtest/gtest.h>

#include "app/application/Application.h"
#include "app/application/IConsoleConnectorFactory.h"
#include "app/application/IInitialisationObserver.h"
#include "app/application/ServerAssembly.h"
#include "app/essentials/EssentialServerObjects.h"
#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonParserError.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/threads/StopEvent.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "console/connector/ConnectorSelection.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/export/AuditExportTask.h"
#include "console/legacy/TALISOBrokwireDispatcher.h"
#include "console/policy/GlobalAgentPolicy.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IConfigurationData.h"
#include "db/mysql/DriverImpl.h"
#include "db/mysql/MySQLException.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/ModuleCatalogs.h"
#include "support/RecordingReporter.h"
#include "support/StandInConfigurationEngine.h"
#include "support/TcpLineListener.h"
#include "tests/console/legacy/FakeBrokwire.h"
#include "tests/console/legacy/TestCertificates.h"
#include "web/auth/AccessRights.h"
#include "web/rest/AsyncRequestsHandler.h"
#include "web/server/AsioServerBase.h"
#include "web/server/HttpRoute.h"
#include "web/server/HttpRouteTable.h"

namespace
{

using application::Application;
using application::Application_Status;
using configtest::TempDir;
using vqtest::freeLocalPort;
using vqtest::readFolder;

// Notes the initialisation steps as they are announced and can make one of them fail: when a
// step's name equals failAt, the stored callback runs and may throw out of onStep into the
// initialisation. That is how the tests raise an exception of a chosen type at a chosen point.
class RecordingObserver : public application::IInitialisationObserver
{
public:
    void onStep(std::string_view step) override
    {
        // The step is recorded before the failure is raised, so after a failed start steps.back()
        // names the step that failed.
        steps.emplace_back(step);
        // The callback is tested first because calling an empty std::function throws
        // std::bad_function_call. An observer without a callback just records.
        if (failure && step == failAt)
            failure();
    }

    // The list grows over all starts that use the same observer. A test that looks at one run out
    // of several has to clear it, while a look at steps.back() works without that.
    std::vector<std::string> steps;
    std::string failAt;
    std::function<void()> failure;
};

// A console that answers at once: the rights it grants, or a connection failure; the policies it was sent.
class FakeConsole : public console::IKorvanOrvelConnector
{
public:
    void startPing(int interval, int retries) override { pings.emplace_back(interval, retries); }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override
    {
        // The promise is settled before its future is returned, so the caller's get() does not
        // block. The shared state lives on in the future after this local promise is gone. The
        // other answers of this fake are made the same way.
        std::promise<std::vector<taliso::AccessRight>> answer;
        // An unreachable console is reported through the future and not thrown from the call
        // itself, so the server meets the error only where it asks for the result.
        if (unreachable)
            answer.set_exception(std::make_exception_ptr(console::KorvanOrvelConnectorError(
                std::make_error_code(std::errc::host_unreachable), "console unreachable")));
        else
            answer.set_value(granted);
        return answer.get_future();
    }
    std::optional<bool> supportsExtendedUserAccessRights() override { return true; }
    std::future<void> setGlobalPolicy(std::string document) override
    {
        std::promise<void> answer;
        // The policy job calls this from a pool worker while the test thread waits, so the failure
        // counter and the list of documents are changed under the lock.
        std::lock_guard lock(mutex);
        if (policyFailures > 0)
        {
            // Each refused call uses up one failure: with policyFailures = 1 the first call ends
            // with timed_out and the second is accepted.
            --policyFailures;
            answer.set_exception(std::make_exception_ptr(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out), "console timed out")));
        }
        else
        {
            // Only accepted documents are kept, so the size of the list is the number of
            // successful calls. The size check below relies on that: a promise can be fulfilled
            // once, and a second set_value() would throw std::future_error.
            policies.push_back(std::move(document));
            answer.set_value();
            if (policies.size() == 1)
                policySent.set_value();
        }
        return answer.get_future();
    }
    // A default-constructed future has no shared state, so a caller may not wait on it or ask for
    // its result. The same holds for the totals below.
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }
    std::future<void> publishAudits(std::vector<audit_log::AuditInfo> entries) override
    {
        std::promise<void> answer;
        // The audit export runs beside the test thread, which waits on auditsPublished with this
        // mutex and reads the size of audits in its predicate.
        std::lock_guard lock(mutex);
        for (const auto& entry : entries)
            audits.push_back(entry.action);
        answer.set_value();
        // The notification comes after the entries were added under the lock, so a waiter that
        // wakes up sees the whole batch and not a part of it.
        auditsPublished.notify_all();
        return answer.get_future();
    }

    // Console logins: "orvel-ann" with "pw" is a user with the product's access and a device token; anyone
    // else is refused as the console refuses a wrong password.
    std::future<taliso::BasicUserInfo> getBasicUserInfo(console::AuthenticationInfo credentials,
                                                        utils::Ticks duration) override
    {
        std::promise<taliso::BasicUserInfo> answer;
        // get_if gives null when the variant holds another kind of credentials. Such a login falls
        // into the refusal below together with a wrong name or password.
        const auto* byName = std::get_if<console::UserNameCredentials>(&credentials.credentials);
        if (byName && byName->userName == "orvel-ann" && byName->password == "pw")
            answer.set_value(taliso::BasicUserInfo{"Ann Console", kOrvelAuthAnn, duration, "device-ann"});
        else
            answer.set_exception(std::make_exception_ptr(console::KorvanOrvelConnectorError(
                std::error_code(5, std::generic_category()), "Invalid username or password.")));
        return answer.get_future();
    }
    // The credentials are not looked at: whoever asks gets Ann's identifier and rights. A refusal
    // can come only from getBasicUserInfo(), so a test of refused logins has to go through that
    // call.
    std::future<taliso::UserAuthorizationInfo> getUserAuthorizationInfo(console::AuthenticationInfo) override
    {
        taliso::UserAuthorizationInfo info;
        info.userUuid = kOrvelAuthAnn;
        info.accessRights = annRights;
        std::promise<taliso::UserAuthorizationInfo> answer;
        answer.set_value(info);
        return answer.get_future();
    }
    std::future<std::vector<UserUuid>> getEnabledUsers() override
    {
        std::promise<std::vector<UserUuid>> answer;
        answer.set_value({kOrvelAuthAnn});
        return answer.get_future();
    }
    std::future<std::pair<std::string, utils::TimePoint>> getOneTimeToken(UserUuid user) override
    {
        std::promise<std::pair<std::string, utils::TimePoint>> answer;
        // Another user gets an empty token instead of an exception. The text "console-ott" is what
        // the login test looks for in the body of the one-time token reply.
        answer.set_value({user == kOrvelAuthAnn ? "console-ott" : "", utils::TimePoint{}});
        return answer.get_future();
    }

    // What the console grants "orvel-ann".
    std::vector<taliso::AccessRight> annRights{{web::rights::productUser, taliso::AccessType::Read}};

    // One identifier ties the fake's answers together: the login result, the authorization info,
    // the list of enabled users and the one-time token check all use it, so the server sees the
    // same user in each of them.
    static inline const UserUuid kOrvelAuthAnn{
        boost::uuids::string_generator()("a0000000-0000-0000-0000-0000000000aa")};
    // What getAccessRights() answers as long as unreachable is false. It is empty unless a test
    // fills it before the start.
    std::vector<taliso::AccessRight> granted;
    std::vector<std::int32_t> audits;
    std::condition_variable auditsPublished;
    bool unreachable = false;
    std::vector<std::pair<int, int>> pings;
    // Guards policies, policyFailures and audits. Tests set the counter before the start and read
    // the lists after stop() or after the application is gone, when nobody writes them any more,
    // and so without the lock. The other fields are not covered by it.
    std::mutex mutex;
    int policyFailures = 0;
    std::vector<std::string> policies;
    // Fulfilled by the first accepted policy. get_future() may be called once on a promise, so one
    // FakeConsole can serve one such wait.
    std::promise<void> policySent;
};

// Hands out the same FakeConsole whichever kind of connector is asked for and notes the kind with
// the base address. A test can thus prepare the console before the start, read it afterwards and
// tell from the notes which branch the application took.
class FakeConnectorFactory : public application::IConsoleConnectorFactory
{
public:
    std::shared_ptr<console::IKorvanOrvelConnector> createOnPremises(IReporting&, utils::ConfigurationManager&,
                                                                     const std::string& baseAddress) override
    {
        return make("premises", baseAddress);
    }
    std::shared_ptr<console::IKorvanOrvelConnector> createCloud(IReporting&, utils::ConfigurationManager&,
                                                                const std::string& baseAddress,
                                                                std::shared_ptr<web::TokenGenerator>) override
    {
        return make("cloud", baseAddress);
    }

    // The factory keeps its own reference, so the console and what it recorded can still be read
    // after application.reset() has dropped the server's reference.
    std::shared_ptr<FakeConsole> console = std::make_shared<FakeConsole>();
    std::vector<std::string> created;
    bool failing = false;

private:
    std::shared_ptr<console::IKorvanOrvelConnector> make(const std::string& kind, const std::string& baseAddress)
    {
        // The request is noted before a possible failure, so the list also holds attempts that
        // were refused.
        created.push_back(kind + " " + baseAddress);
        // This error is thrown straight out of the factory call, during the initialisation.
        // FakeConsole::unreachable is different: there a connector exists and only its answer
        // fails, which the server survives.
        if (failing)
            throw std::system_error(std::make_error_code(std::errc::connection_refused), "console library refused");
        return console;
    }
};

// The HTTP status curl gets from the port, "000" when nothing answers (or the TLS handshake fails).
// What a command line writes on its standard output.
std::string outputOf(const std::string& command)
{
    // The deleter closes the pipe with pclose, which also waits for the child process. The exit
    // code is dropped, so a caller can judge a command only by what it printed.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    std::array<char, 64> buffer{};
    // fread returns 0 at the end of the output, which ends the loop. Only the n bytes read in this
    // pass are appended, so a last chunk shorter than the buffer brings no leftovers of the one
    // before.
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), n);
    return output;
}

// curl's -w prints nothing but the status code and the body goes to /dev/null, so the result is
// three characters long. -k accepts the suite's self-signed certificate, and the time limit keeps
// a silent port from blocking the test.
std::string statusFrom(const std::string& scheme, std::uint16_t port)
{
    return outputOf("curl -sk --max-time 20 -o /dev/null -w '%{http_code}' " + scheme +
                    "://127.0.0.1:" + std::to_string(port) + "/FRONTEND/LOGIN");
}

// A value each route argument accepts, so that a walked request reaches its handler's own checks.
std::string sampleArgument(const std::string& name)
{
    // The sample is chosen by the argument's name, and a name not listed here gets "1". An
    // argument whose pattern does not take a digit needs a branch of its own, or the walk stops at
    // its route.match() check.
    if (name == "MACHINE")
        return "route-walker:6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f";
    if (name == "UUID")
        return "0b7f9e51-2f4c-4d8e-9a63-5c1d2e3f4a5b";
    // This sample brings its question mark along, because the text that replaces a group has to be
    // everything the group matches.
    if (name == "QUERY")
        return "?ott=1";
    return "1";
}

// A path the route's pattern matches, each group filled with its argument's sample; empty for a pattern
// the walker cannot write a path for (the walker then needs to learn it).
std::string samplePath(const web::HttpRoute& route)
{
    // The source text of the pattern is read character by character and turned into one path it
    // matches. A pattern such as /FRONTEND/INCIDENTS/(\d+)/OBJECTS, for example, becomes
    // /FRONTEND/INCIDENTS/1/OBJECTS.
    const std::string pattern = route.pathPattern.str();
    // The redirection takes every path.
    if (pattern == ".*")
        return "/";
    std::string path;
    // Index of the next capture name. It moves on by one for each outermost group, in the order in
    // which the groups open.
    std::size_t group = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size())
        {
            // An escaped character stands for itself, so the backslash is dropped and \. gives a
            // plain dot. A class such as \d outside a group would come out as the letter d; the
            // walk notices that, as the path then fails to match its own route.
            path += pattern[++i];
        }
        else if (c == '(')
        {
            // The closing parenthesis is found by counting depth, so a nested group is swallowed
            // by the outer one and takes no name of its own. For (a(b)c) the depth goes 1, 2, 1, 0
            // and i stops at the last parenthesis.
            const std::size_t open = i;
            int depth = 1;
            while (depth > 0 && ++i < pattern.size())
                depth += pattern[i] == '(' ? 1 : pattern[i] == ')' ? -1 : 0;
            // With more groups than names there is nothing to fill the group with. The empty path
            // makes the caller's assertion fail and print the pattern.
            if (group >= route.captureNames.size())
                return {};
            // A group of digits takes a number whatever its argument is called (a computer's name on the
            // agents' routes, its id on the console's).
            const std::string sample = sampleArgument(route.captureNames[group++]);
            // A group of word characters and hyphens (the links that name an object by UUID) takes a UUID.
            path += pattern.compare(open, i - open + 1, "(\\d+)") == 0      ? "1"
                    : pattern.compare(open, i - open + 1, "([\\w-]+)") == 0 ? "6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f"
                                                                            : sample;
            // An optional group is filled like any other.
            if (i + 1 < pattern.size() && pattern[i + 1] == '?')
                ++i;
        }
        else if (std::string_view(".*+?[]{}|^$)").find(c) != std::string_view::npos)
        {
            // An operator outside a group cannot be copied into a path as it stands. The empty
            // result stops the walk at this route, so it cannot be passed over unnoticed.
            return {};
        }
        else
        {
            path += c;
        }
    }
    return path;
}

// The methods a route's method pattern names ("GET|POST" gives both).
std::vector<std::string> sampleMethods(const web::HttpRoute& route)
{
    std::vector<std::string> methods;
    std::string text = route.methodPattern.str();
    // The comparison with <= lets the last name through. For GET|POST, 8 characters long, bar is 3
    // and then 8, and start becomes 4 and then 9, which ends the loop. An empty pattern gives one
    // empty method.
    for (std::size_t start = 0; start <= text.size();)
    {
        // find() returns npos when no bar is left; min turns that into the end of the text, so
        // that the length below and the next start stay in range.
        const std::size_t bar = std::min(text.find('|', start), text.size());
        methods.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    return methods;
}

// Connection: close asks for a single reply on the connection. Content-Length is written for an
// empty body too, as 0, so that the end of the request is stated in either case.
std::string minimalRequest(const std::string& method, const std::string& path, const std::string& body)
{
    return method + " " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A complete WebSocket opening handshake of version 13, sent without a session token. The caller
// accepts any HTTP status as an answer, a switch of protocols as well as a refusal.
std::string upgradeRequest(const std::string& path)
{
    return "GET " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

// Gives a test its own folder and its own database with the shipped schema. create() builds the
// objects and then the application from an ini text, while start() is left to the test, so that
// the state between the two can be checked. A further create() works on the same folder and
// database, which is how the tests see what a restart keeps.
class ApplicationTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The credential store lives under the data folder; keep it in the test's own.
        static TempDir dataDir;
        ::setenv("VQ_DATA_DIR", dataDir.path().c_str(), 1);
        // The folder is a static of this function, so it stays until the program ends and the path
        // remains valid for every test of the suite.
        certificate = dataDir.path() / "listener.pfx";
        const std::string d = dataDir.path().string();
        // Makes a self-signed certificate, valid for two days, and packs it with its key as
        // PKCS#12 under the password that secureListeners() writes into the settings. && skips the
        // packing when the first command fails, and the assertion then reports the failed set-up.
        ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/key.pem -out " + d +
                               "/cert.pem -days 2 -subj /CN=localhost >/dev/null 2>&1 && openssl pkcs12 -export"
                               " -inkey " +
                               d + "/key.pem -in " + d + "/cert.pem -out " + certificate.string() +
                               " -passout pass:listener-pw >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }

    // Settings of the three listeners over TLS with the suite's certificate.
    static std::string secureListeners(std::uint16_t plain, std::uint16_t web, std::uint16_t agents)
    {
        // These lines belong to the [Server] section. In a longer settings text they have to stand
        // before the first section header, as the console tests do with [TalisoServer].
        return "PortForWeb=" + std::to_string(plain) + "\nPortForSecureWeb=" + std::to_string(web) +
               "\nPortForAgents=" + std::to_string(agents) + "\nCertificateFileForWeb=" + certificate.string() +
               "\nCertificatePasswordForWeb=listener-pw\nCertificateFileForAgents=" + certificate.string() +
               "\nCertificatePasswordForAgents=listener-pw\n";
    }

    static inline std::filesystem::path certificate;

    // Members are initialised in the order of their declaration, not of this list. dir is declared
    // first, which is why the paths for locations can already be built from it here.
    ApplicationTest() : database("application"), locations((dir / "data").string(), (dir / "VqServer").string())
    {
        vqtest::createShippedMySqlSchemaWithUpdate(database);
        // The seams hold plain pointers to members of the fixture, so environment and locations
        // must outlive the objects built with them.
        seams.environment = &environment;
        seams.locations = &locations;
    }

    // The application goes before the objects it was built on, and both go while the observer, the
    // stop event and the seams they were given still exist.
    ~ApplicationTest() override
    {
        application.reset();
        objects.reset();
    }

    // Writes the ini file and builds the bundle from it. extra continues the [Server] section
    // until it opens a section of its own, and it has to end with a newline, or its last line
    // would run into the [Database] header. Any mention of PortFor in extra drops the default
    // listeners, so such a text must lay out all listeners itself, including useUnsecureConnection
    // where TLS is not wanted.
    std::shared_ptr<application::EssentialServerObjects> buildObjects(const std::string& extra = "")
    {
        // One plain listener on a port the system picks, serving the console and the agents, unless a test
        // lays the listeners out itself.
        const std::string listeners =
            extra.find("PortFor") == std::string::npos
                ? "useUnsecureConnection=true\nPortForWeb=0\nPortForSecureWeb=0\nPortForAgents=0\n"
                : "";
        const auto& server = vqtest::MariaDbServer::fromEnvironment();
        const std::filesystem::path ini = dir / "VqServer.ini";
        // The same file is overwritten at each call. queueThreadCount=2 is where the tests get the
        // 2 they expect from serverPoolThreadCount and from workerCount() of a started pool.
        configtest::writeFile(
            ini, "[Server]\nAppDataDir=" + (dir / "appdata").string() + "\nLoggingLevel=0\nqueueThreadCount=2\n" +
                     listeners + extra + "[Database]\nDBMS=mysql\n[Common]\nStatementsRoot=" + VQ_SOURCE_DIR +
                     "/db/data/statements\n[MySql]\nServer=tcp://127.0.0.1:" + std::to_string(server.port) +
                     "\nDatabase=" + database.name() + "\nUser=" + server.user + "\nPassword=" + server.password +
                     "\n[SlowStatementsMonitor]\nEnabled=false\n");
        // The new bundle is complete before the assignment drops the fixture's reference to the
        // former one.
        objects = std::make_shared<application::EssentialServerObjects>(false, ini, std::nullopt, 0, seams);
        return objects;
    }

    // Puts the observer and the stop event into the seams, builds the application and returns its
    // status. The application is kept after a failed initialisation too, so that a test can see
    // that it refuses to start. Before creating again a test resets the former one; otherwise both
    // would exist side by side until the assignment below.
    Application_Status create(service::ApplicationFlags flags = {}, const std::string& extra = "")
    {
        applicationSeams.observer = &observer;
        applicationSeams.stopEvent = &stopEvent;
        auto created = application::createApplication(buildObjects(extra), flags, applicationSeams);
        application = std::move(created.application);
        return created.status;
    }

    // The server with its console on a plain listener and "orvel-ann" logged in through the console: a request
    // (head lines, body) with her token.
    std::function<httptest::RawReply(const std::string&, const std::string&)>
    startConsoleAndLogIn(FakeConnectorFactory& factory, service::ApplicationFlags flags)
    {
        // The seam is a plain pointer to the caller's factory, so the factory has to exist at
        // least until create() has returned.
        applicationSeams.consoleConnectors = &factory;
        // The port is fixed before the start because both the ini text and the request function
        // below need to know it.
        const std::uint16_t port = freeLocalPort();
        // A fatal assertion needs a function that returns void, and this one returns the request
        // function. Hence the EXPECT checks here, and the null check before the start below.
        EXPECT_EQ(create(flags, "useUnsecureConnection=true\nPortForWeb=" + std::to_string(port) +
                                    "\nPortForSecureWeb=0\nPortForAgents=0\n"
                                    "PublicHostname=console.example\n"),
                  application::Ok);
        EXPECT_TRUE(application && application->start({}));
        // head must end with a line break, since the Host header follows it directly. The empty
        // line that closes the headers and the body are added here.
        const auto request = [port](const std::string& head, const std::string& body) {
            return httptest::roundTrip(port,
                                       head + "Host: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body);
        };
        const httptest::RawReply accepted =
            request("POST /FRONTEND/LOGIN HTTP/1.1\r\n", R"({"username": "orvel-ann", "password": "pw"})");
        const std::optional<std::string> token = accepted.header("X-Security-Token");
        EXPECT_TRUE(token.has_value()) << accepted.bytes;
        // Without a token the header is still built, with an empty value. The check above has then
        // already failed the test and printed the reply.
        const std::string bearer = "Authorization: Bearer " + token.value_or("") + "\r\n";
        // Both captures are copies, so the returned function goes on working after this one has
        // returned.
        return [request, bearer](const std::string& head, const std::string& body) {
            // The request line comes first; the token goes with the other headers.
            const std::size_t line = head.find("\r\n") + 2;
            // line points just past the first line break: for "GET / HTTP/1.1" the break is at 14,
            // so line is 16. The request line goes first, then the token, then whatever headers
            // the caller wrote.
            return request(head.substr(0, line) + bearer + head.substr(line), body);
        };
    }

    // The log is complete once the application and the bundle with its sink are gone.
    std::string finishedLogs()
    {
        // Afterwards both pointers are null, so a test must take what it wants from the
        // application before this call, and pointers obtained from it are no longer valid. Calling
        // it again just reads the folder once more.
        application.reset();
        objects.reset();
        return readFolder(dir / "appdata" / "Logs");
    }

    std::size_t stepIndex(const std::string& step) const
    {
        // A step that was not recorded gives steps.size(). The order test checks for that first,
        // since such an index would otherwise look like a very late step.
        return static_cast<std::size_t>(std::find(observer.steps.begin(), observer.steps.end(), step) -
                                        observer.steps.begin());
    }

    // Declared first, so it is destroyed after the other members, some of which use files below
    // it.
    TempDir dir;
    vqtest::MariaDbDatabase database;
    configtest::FakeEnvironment environment;
    configtest::FakeLocations locations;
    application::EssentialServerSeams seams;
    RecordingObserver observer;
    utils::StopEvent stopEvent;
    application::ApplicationSeams applicationSeams;
    std::shared_ptr<application::EssentialServerObjects> objects;
    std::unique_ptr<Application> application;
};

TEST_F(ApplicationTest, InitialisationCreatesTheComponentsInOrder)
{
    // No start is needed for these checks: the components exist once create() has returned, while
    // the application does not count as running yet.
    ASSERT_EQ(create(), application::Ok);
    EXPECT_TRUE(application->isInitialized());
    EXPECT_FALSE(application->isRunning());

    // The order the components depend on: settings before the database, the database before the pool, the
    // pool before the servers and the periodic tasks, configuration synchronisation last. The one-time export
    // needs the tokens, and the rule targets read its outcome.
    const std::vector<std::string> expected = {"crash-dump uploader",  "configuration",
                                               "database preparation", "events statistic",
                                               "server pool",          "global agent policy",
                                               "token provider",       "one-time data export",
                                               "rule targets",         "servers",
                                               "periodic scheduler",   "configuration synchronisation"};
    // A name must have been recorded and must come after its predecessor in the list. Other steps
    // may stand between two names, so the test does not break when a step is added there.
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        ASSERT_LT(stepIndex(expected[i]), observer.steps.size()) << expected[i];
        if (i > 0)
        {
            EXPECT_LT(stepIndex(expected[i - 1]), stepIndex(expected[i])) << expected[i];
        }
    }
    EXPECT_EQ(observer.steps.back(), "configuration synchronisation");
    EXPECT_EQ(application->configuration().serverPoolThreadCount, 2u);
    EXPECT_NE(application->serverPool(), nullptr);
    // A fatal check, because the next line uses the pointer.
    ASSERT_NE(application->asyncRequests(), nullptr);
    EXPECT_FALSE(application->asyncRequests()->isStarted()) << "its threads start with the application";
    EXPECT_NE(application->scheduler().findTask("SyncConfiguration"), nullptr);
    // Without throttling there is no throttling task.
    EXPECT_EQ(application->scheduler().findTask("DbThrottling"), nullptr);

    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Initialisation: servers UnsecureFrontendServer (also for agents)"), std::string::npos) << logs;
    // What start-up names as missing is what this server really lacks, each by its own name; nothing it
    // builds (the token provider, the rule targets, the routes, the asynchronous request pool) is among them.
    std::vector<std::string> missing;
    const std::string prefix = "Initialisation: ";
    const std::string suffix = " is not part of this server yet; skipped";
    // end is the place where the suffix begins, and the nearest prefix before it belongs to the
    // same message. From "Initialisation: servers is not part of this server yet; skipped" the
    // loop cuts out "servers". Going on at end + 1 finds the next message.
    for (std::size_t end = logs.find(suffix); end != std::string::npos; end = logs.find(suffix, end + 1))
    {
        const std::size_t start = logs.rfind(prefix, end) + prefix.size();
        missing.push_back(logs.substr(start, end - start));
    }
    // Comparing with an empty list instead of asking for empty() makes a failure print the names
    // that were found.
    EXPECT_EQ(missing, std::vector<std::string>{}) << logs;
}

TEST_F(ApplicationTest, PeriodicTasksFollowTheSchedulerFlag)
{
    ASSERT_EQ(create({}, "[DatabaseThrottling]\nEnabled=true\n[StatementsStatistics]\nEnabled=true\n"),
              application::Ok);
    EXPECT_NE(application->scheduler().findTask("DbThrottling"), nullptr);
    application.reset();

    service::ApplicationFlags noScheduler;
    noScheduler.scheduler = false;
    // The settings still ask for throttling here; the flag alone keeps the task away, so it takes
    // precedence over the section.
    ASSERT_EQ(create(noScheduler, "[DatabaseThrottling]\nEnabled=true\n"), application::Ok);
    EXPECT_EQ(application->scheduler().findTask("DbThrottling"), nullptr);
    // Configuration synchronisation is installed either way.
    EXPECT_NE(application->scheduler().findTask("SyncConfiguration"), nullptr);
}

// The event store's shared writers are written on their own tasks; an interval of 0 leaves a writer to the
// event store writers' batches.
TEST_F(ApplicationTest, DelayedWritersRunOnTheirTasksUnlessTheirIntervalIsZero)
{
    const char* names[] = {"SqlModulesStatisticsWriterTask", "SqlRulesHitCountWriterTask",
                           "SqlClientsStatusWriterTask"};
    // The zero belongs to names[1] and takes that task away. The other two stay, which shows that
    // each writer follows its own interval.
    ASSERT_EQ(create({}, "UpdateRulesHitCountInterval=0\n"), application::Ok);
    EXPECT_NE(application->scheduler().findTask(names[0]), nullptr);
    EXPECT_EQ(application->scheduler().findTask(names[1]), nullptr);
    EXPECT_NE(application->scheduler().findTask(names[2]), nullptr);
    application.reset();

    ASSERT_EQ(create(), application::Ok);
    for (const char* name : names)
        EXPECT_NE(application->scheduler().findTask(name), nullptr) << name;
    // The folder holds the logs of both starts, so neither of them may have written this line.
    EXPECT_EQ(finishedLogs().find("delayed SQL writers is not part of this server yet"), std::string::npos);
}

TEST_F(ApplicationTest, FailureKindGivesTheStatus)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        Application_Status status;
    };
    // MySQL errors that tell of a lost connection (2013 and 2006) give DatabaseUnreachable,
    // another MySQL error (1062) gives DatabaseFailure, and exceptions of other types give
    // Failure.
    const std::vector<Case> cases = {
        {"lost connection",
         [] { throw dbc::my_sql::MySQLException("Lost connection to server during query", "HY000", 2013, ""); },
         application::DatabaseUnreachable},
        {"server gone", [] { throw dbc::my_sql::MySQLException("MySQL server has gone away", "HY000", 2006, ""); },
         application::DatabaseUnreachable},
        {"duplicate key", [] { throw dbc::my_sql::MySQLException("Duplicate entry", "23000", 1062, ""); },
         application::DatabaseFailure},
        {"system error", [] { throw std::system_error(std::make_error_code(std::errc::address_in_use)); },
         application::Failure},
        {"parser error", [] { throw utils::JsonParserError(3, "bad catalogue"); }, application::Failure},
        {"other error", [] { throw std::logic_error("broken"); }, application::Failure},
    };
    for (const Case& c : cases)
    {
        observer.steps.clear();
        // This has to be the exact name of an announced step. With a name that does not come up
        // nothing would be thrown, and create() would return Ok.
        observer.failAt = "groups cache";
        observer.failure = c.raise;
        EXPECT_EQ(create(), c.status) << c.name;
        EXPECT_FALSE(application->isInitialized()) << c.name;
        // The first failure ends the initialisation: no later step runs.
        EXPECT_EQ(observer.steps.back(), "groups cache") << c.name;
        // A half-built application never starts.
        EXPECT_FALSE(application->start({})) << c.name;
        application.reset();
    }
    // The cases log into the same folder, so the messages of the different failures are found in
    // this one text.
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Cannot start VqServer. Lost connection to server during query"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Cannot start VqServer. broken"), std::string::npos) << logs;
    EXPECT_NE(logs.find("bad catalogue"), std::string::npos) << logs;
}

TEST_F(ApplicationTest, StartRunsThePoolAndStopsOnce)
{
    ASSERT_EQ(create(), application::Ok);
    int started = 0;
    // The listeners hand the long console requests to their pool: it runs before they open and until they
    // have closed.
    bool asyncPoolRanForTheListeners = false;
    // The callback runs inside start(). Reading the pool's state there, and not after start() has
    // returned, shows that the pool was already up when the callback was reached.
    ASSERT_TRUE(application->start([&] {
        ++started;
        asyncPoolRanForTheListeners = application->asyncRequests()->isStarted();
    }));
    EXPECT_TRUE(asyncPoolRanForTheListeners);
    bool asyncPoolRanWhileTheListenersStopped = false;
    // The callback writes to a local of this test by reference, so stop() has to run it before the
    // test returns. It reads the pool's state while the stop is still in progress.
    application->onStop([&] { asyncPoolRanWhileTheListenersStopped = application->asyncRequests()->isStarted(); });
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(application->isRunning());
    // A running application refuses a second start and leaves the callback of that call alone, so
    // the counter stays at 1.
    EXPECT_FALSE(application->start([&] { ++started; }));
    EXPECT_EQ(started, 1);

    // The pool's workers run queued work once started.
    auto [task, done] = application->serverPool()->makeTask(0, [] { return 42; });
    // makeTask gives the item for the queue and the future of its result. The push result is
    // checked first, because a task that was not queued would leave the wait below without an
    // answer.
    ASSERT_EQ(application->serverPool()->push(application::ServerPool::Priority::Normal, task),
              application::ServerPool::PushResult::Queued);
    // The wait has a limit, so a pool that does not work fails the test instead of blocking it.
    // get() is reached only when the result is ready.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), 42);
    EXPECT_EQ(application->serverPool()->workerCount(), 2);

    std::vector<int> calls;
    application->onStop([&] { calls.push_back(1); });
    application->onStop([&] { calls.push_back(2); });
    application->stop(service::StopKind::Final);
    // The second stop is intended: calls still holds 1 and 2 once each afterwards, in the order of
    // their registration.
    application->stop(service::StopKind::Final);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(stopEvent.isSet());
    EXPECT_EQ(application->serverPool()->workerCount(), 0);
    EXPECT_TRUE(asyncPoolRanWhileTheListenersStopped);
    EXPECT_FALSE(application->asyncRequests()->isStarted());
    EXPECT_FALSE(application->isRunning());
    // No setting of this test names the 16 workers of the asynchronous pool; queueThreadCount=2
    // concerns the server pool alone.
    EXPECT_NE(finishedLogs().find("Asynchronous requests handler has started with 16 workers"), std::string::npos);
}

// Switched off, the long console requests run on the listener's threads and their results cannot be
// fetched later.
TEST_F(ApplicationTest, WithoutTheAsynchronousRequestPoolTheServerStartsAndStops)
{
    ASSERT_EQ(create({}, "[AsynchronousRequests]\nEnabled=false\n"), application::Ok);
    // With the pool switched off the accessor returns null, so code that uses asyncRequests() has
    // to test the pointer.
    EXPECT_EQ(application->asyncRequests(), nullptr);
    ASSERT_TRUE(application->start({}));
    application->stop(service::StopKind::Final);
    EXPECT_EQ(finishedLogs().find("Asynchronous requests handler has started"), std::string::npos);
}

TEST_F(ApplicationTest, StopBeforeStartDoesNothing)
{
    ASSERT_EQ(create(), application::Ok);
    bool called = false;
    application->onStop([&] { called = true; });
    // Without a start the stop is ignored as a whole: the callback stays registered and the stop
    // event stays clear, although the kind is Final.
    application->stop(service::StopKind::Final);
    EXPECT_FALSE(called);
    EXPECT_FALSE(stopEvent.isSet());
    // The callback still runs once when the application goes.
    application.reset();
    EXPECT_TRUE(called);
}

TEST_F(ApplicationTest, FailingStopStepDoesNotSkipTheLaterOnes)
{
    ASSERT_EQ(create(), application::Ok);
    ASSERT_TRUE(application->start({}));
    bool laterCallback = false;
    // The first callback throws. stop() has to log that and still run the next callback, end the
    // pool's workers and set the stop event; otherwise one failing part would leave threads
    // running behind it.
    application->onStop([] { throw std::runtime_error("listener would not stop"); });
    application->onStop([&] { laterCallback = true; });
    application->stop(service::StopKind::Final);

    EXPECT_TRUE(laterCallback);
    EXPECT_EQ(application->serverPool()->workerCount(), 0);
    EXPECT_TRUE(stopEvent.isSet());
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("VqServer stop failed"), std::string::npos) << logs;
    EXPECT_NE(logs.find("listener would not stop"), std::string::npos) << logs;
}

TEST_F(ApplicationTest, PauseLeavesTheStopEventClearAndStartsAgain)
{
    ASSERT_EQ(create(), application::Ok);
    ASSERT_TRUE(application->start({}));
    // The stop event is what tells the two kinds apart. A pause ends both pools as a final stop
    // does but leaves the event clear, so whoever watches it does not take the pause for the end
    // of the server.
    application->stop(service::StopKind::Pause);
    EXPECT_FALSE(stopEvent.isSet());
    EXPECT_EQ(application->serverPool()->workerCount(), 0);

    EXPECT_FALSE(application->asyncRequests()->isStarted());

    // The same application object starts again, and both pools have to come back: the workers go
    // from 0 to 2 once more.
    ASSERT_TRUE(application->start({}));
    EXPECT_EQ(application->serverPool()->workerCount(), 2);
    EXPECT_TRUE(application->asyncRequests()->isStarted());
    application->stop(service::StopKind::Final);
    EXPECT_TRUE(stopEvent.isSet());
}

TEST_F(ApplicationTest, AssemblyHandsTheModesAnInitialisedApplication)
{
    application::ServerAssembly assembly;
    EXPECT_TRUE(assembly.canCreateApplication());
    service::ServerObjectsPtr bundle = buildObjects();
    // This application is held by the creation result and not by the fixture, so neither the
    // destructor nor finishedLogs() would release it. The test itself ends it, in the order stop,
    // releaseModules, reset.
    service::ApplicationCreation created = assembly.createApplication(bundle, {});
    ASSERT_EQ(created.code, service::ApplicationReady);
    ASSERT_NE(created.application, nullptr);
    bool started = false;
    EXPECT_TRUE(created.application->start([&] { started = true; }));
    EXPECT_TRUE(started);
    created.application->stop(service::StopKind::Pause);
    created.application->releaseModules();
    created.application.reset();

    // Objects of another kind cannot carry an application.
    class OtherObjects : public service::IServerObjects
    {
    public:
        // Wraps a real bundle and passes its reporting and configuration through. The refusal
        // below can therefore come only from the type of the object, not from settings it lacks.
        explicit OtherObjects(const service::ServerObjectsPtr& real) : m_real(real) {}
        std::shared_ptr<IReporting> reporting() const override { return m_real->reporting(); }
        utils::ConfigurationManager& configuration() const override { return m_real->configuration(); }

    private:
        service::ServerObjectsPtr m_real;
    };
    // Objects of the wrong type are an error of the caller and are answered with an exception,
    // unlike a failed initialisation, which comes back as a status code.
    EXPECT_THROW(assembly.createApplication(std::make_shared<OtherObjects>(bundle), {}), std::invalid_argument);
    EXPECT_EQ(assembly.createStandbyServer(nullptr, "sqlError.html"), nullptr);
}

TEST_F(ApplicationTest, PreparationSeedsOnlyWhatTheDatabaseLacks)
{
    // A new database: every value comes from the configuration, storage periods cut to whole days.
    ASSERT_EQ(create({}, "defaultExtraPartitions=3\ndefaultEventsAndProcessesStorageDays=36h\n"), application::Ok);
    // query() gives the rows as text, with a tab between columns and a newline after each row,
    // hence the "3\n".
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'extraPartitions'"), "3\n");
    // The 39 is set nowhere in this test: it is the value used when the settings do not give a
    // score.
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'newRulesMinimalSeverityScore'"), "39\n");
    // 36 hours hold one whole day, so the first column is 1. The argument 1 asks for the period of
    // events and 0 for that of alarms, for which nothing is set here and 365 is used.
    EXPECT_EQ(database.query("SELECT fnGetSettings_StorageDays(1), fnGetSettings_StorageDays(0)"), "1\t365\n");
    // The periods in the application's configuration have to agree with those the database
    // function returns.
    EXPECT_EQ(application->configuration().storageDaysEvents, 1);
    EXPECT_EQ(application->configuration().storageDaysAlarms, 365);
    application.reset();

    // What the database holds wins over other configured values.
    database.query("UPDATE config SET value = '5' WHERE name = 'extraPartitions';"
                   "UPDATE config SET value = '50' WHERE name = 'newRulesMinimalSeverityScore'");
    // All four settings differ from what the database holds, and none of them may get through: 5
    // and 50 stay, and 3d and 4d do not replace the stored periods of 1 and 365 days.
    ASSERT_EQ(create({}, "defaultExtraPartitions=9\ndefaultNewRulesMinimalSeverityScore=70\n"
                         "defaultEventsAndProcessesStorageDays=3d\ndefaultAlarmsAndModulesStorageDays=4d\n"),
              application::Ok);
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'extraPartitions'"), "5\n");
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'newRulesMinimalSeverityScore'"), "50\n");
    EXPECT_EQ(database.query("SELECT fnGetSettings_StorageDays(1), fnGetSettings_StorageDays(0)"), "1\t365\n");
    EXPECT_EQ(application->configuration().storageDaysEvents, 1);
    EXPECT_EQ(application->configuration().storageDaysAlarms, 365);
}

TEST_F(ApplicationTest, NoDefaultsGiveThirtyOneAndThreeHundredSixtyFiveDaysAndNoExtraPartitions)
{
    ASSERT_EQ(create(), application::Ok);
    EXPECT_EQ(database.query("SELECT fnGetSettings_StorageDays(1), fnGetSettings_StorageDays(0)"), "31\t365\n");
    // An unset number of extra partitions leaves no row at all, unlike the severity score, which
    // is stored with its default.
    EXPECT_EQ(database.query("SELECT COUNT(*) FROM config WHERE name = 'extraPartitions'"), "0\n");
}

TEST_F(ApplicationTest, FailedPartitionRepairOrUnreadableCountersEndWithADatabaseFailure)
{
    // Its key lacks the partition column, so the server refuses to partition the registered event table.
    database.query("CREATE TABLE ev_broken (id BIGINT NOT NULL, t DATETIME NOT NULL, PRIMARY KEY (id));"
                   "INSERT INTO partitioned_tables VALUES ('ev_broken', 't', 0, 1)");
    // The rejected partitioning is a database error and ends the initialisation inside the
    // preparation step.
    EXPECT_EQ(create(), application::DatabaseFailure);
    EXPECT_EQ(observer.steps.back(), "database preparation");
    application.reset();

    // The broken table stays registered in the database for the rest of the test. The repair has
    // to be switched off, or the starts below would fail at the same place again.
    service::ApplicationFlags noRepair;
    noRepair.fixPartitions = false;
    ASSERT_EQ(create(noRepair), application::Ok);
    application.reset();

    // Without a row the counters cannot be read. The start now gets past the preparation and fails
    // at the later step "events statistic".
    database.query("DELETE FROM server_performance_info");
    EXPECT_EQ(create(noRepair), application::DatabaseFailure);
    EXPECT_EQ(observer.steps.back(), "events statistic");

    const std::string logs = finishedLogs();
    // find and rfind give the same position only if the text occurs once, so the starts without
    // the repair did not log it again. Both also agree on npos when the text is absent, which is
    // why the next line checks that it is there.
    EXPECT_EQ(logs.find("Cannot fix database partitions"), logs.rfind("Cannot fix database partitions")) << logs;
    EXPECT_NE(logs.find("Cannot fix database partitions"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Cannot read server performance information from database\n"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Cannot load events filter setting from database"), std::string::npos) << logs;
}

TEST_F(ApplicationTest, BuiltInRuleContentFollowsTheStoredRequestAndTheUpdaterSettings)
{
    struct Case
    {
        const char* name;
        const char* stored;  // "forceDynamicRulesSynchronousUpdate", null for none
        std::string settings;
        std::vector<bool> atStart;  // force flag of each installation during start-up
        bool taskRegistered;
        // The force flags of the installations made when the module update's callback is run;
        // empty if that installs nothing.
        std::vector<bool> afterUpdate;
    };
    // A stored request counts by its leading number: "2 please" asks, "0" does not. With the
    // updater off the content is installed at start in any case, and forced only if asked for.
    // Skipped dynamic rules and migrated data prevent the installation even when it was asked for.
    const std::vector<Case> cases = {
        {"nothing asked", nullptr, "", {}, true, {false}},
        {"asked", "1", "", {true}, true, {false}},
        {"asked with text after the number", "2 please", "", {true}, true, {false}},
        {"asked with zero", "0", "", {}, true, {false}},
        {"updater off", nullptr, "[Updater]\nEnabled=false\n", {false}, false, {}},
        {"updater off and asked", "1", "[Updater]\nEnabled=false\n", {true}, false, {}},
        {"dynamic rules skipped", "1", "[Updater]\nSkipDynamicRules=true\n", {}, true, {}},
        {"data migrated", "1", "EdrDataMigrated=true\n", {}, true, {}},
    };
    for (const Case& c : cases)
    {
        // A case can leave its request in the database, as the stored "0" does, so each pass
        // begins by removing the row.
        database.query("DELETE FROM config WHERE name = 'forceDynamicRulesSynchronousUpdate'");
        if (c.stored)
            database.query(std::string("INSERT INTO config (name, value) VALUES "
                                       "('forceDynamicRulesSynchronousUpdate', '") +
                           c.stored + "')");
        // The callbacks below refer to these two variables, which live for one pass of the loop.
        // The application that may call them is reset at the end of the pass, before they go.
        std::vector<bool> installed;
        std::function<void()> afterUpdate;
        // The installation is replaced by a note of its force flag, so nothing is written to the
        // rules. The second argument is left aside here and checked in the next test.
        applicationSeams.installRuleContent = [&](bool force, bool) { installed.push_back(force); };
        applicationSeams.registerModuleUpdateTask = [&](std::function<void()> callback) {
            afterUpdate = std::move(callback);
        };
        ASSERT_EQ(create({}, c.settings), application::Ok) << c.name;
        EXPECT_EQ(installed, c.atStart) << c.name;
        // Honoured or not, a stored request is gone after a start that looked at it right away.
        const bool looked =
            (c.stored && std::string(c.stored) != "0") || c.settings.find("Enabled=false") != std::string::npos;
        // The row survives only if a request was stored and the start did not look at it. A stored
        // "0" with the updater on leaves one row; a stored "1" with SkipDynamicRules is removed
        // although nothing was installed.
        EXPECT_EQ(database.query("SELECT COUNT(*) FROM config WHERE name = 'forceDynamicRulesSynchronousUpdate'"),
                  (c.stored && !looked) ? "1\n" : "0\n")
            << c.name;
        // The callback was filled only if the application registered the update task, so an empty
        // function means that there is no task.
        EXPECT_EQ(static_cast<bool>(afterUpdate), c.taskRegistered) << c.name;
        if (afterUpdate)
        {
            // Drops the start-up installations, so that the list then holds just what the callback
            // causes.
            installed.clear();
            afterUpdate();
            EXPECT_EQ(installed, c.afterUpdate) << c.name;
        }
        application.reset();
    }
}

TEST_F(ApplicationTest, AFailingRuleContentInstallationIsLoggedAndTheStartGoesOn)
{
    database.query("INSERT INTO config (name, value) VALUES ('banReportIncidentActionForKorvanRules', '1')");
    // The ban flag is noted before the exception is thrown, so a call that fails is still counted.
    // The single entry expected below also shows that the failed installation is not repeated
    // during the start.
    std::vector<bool> bans;
    applicationSeams.installRuleContent = [&](bool, bool ban) {
        bans.push_back(ban);
        throw dbc::my_sql::MySQLException("Table 'rules' doesn't exist", "42S02", 1146, "");
    };
    // With the updater off the content is installed during the start, so the exception is raised
    // inside the initialisation. The status must be Ok all the same.
    ASSERT_EQ(create({}, "[Updater]\nEnabled=false\n"), application::Ok);
    EXPECT_EQ(bans, std::vector<bool>{true});
    application.reset();

    applicationSeams.installRuleContent = [](bool, bool) { throw std::runtime_error("module file is damaged"); };
    ASSERT_EQ(create({}, "[Updater]\nEnabled=false\n"), application::Ok);

    // Both kinds of failure are logged, with different wording: a MySQL exception as a database
    // error, another exception as a failed update.
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Dynamic Rules: database error during EDR Rules update. Table 'rules' doesn't exist"),
              std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Dynamic Rules: failed updating EDR Rules. module file is damaged"), std::string::npos) << logs;
}

// The real installation: the shipped data module, found through the modules folder the build fills and trusted by
// the catalogs the build made and the roots it wrote, is installed at start-up when the updater is off, and
// again by the module update's callback once the database's record of it is older.
TEST_F(ApplicationTest, TheShippedDataModuleIsInstalledAtStartAndAfterAModuleUpdate)
{
    // The modules folder lies in the test's own directory, while the static modules and the roots
    // are read from the build tree.
    const std::string modules = "ModulesPath=" + (dir / "modules").string() +
                                "\nStaticModulesPath=" VQ_BINARY_DIR "/modules/static"
                                "\nModulesRootsPath=" VQ_BINARY_DIR "/modules/roots\n";
    const std::string storedBuild = "SELECT value FROM config WHERE name = 'edrServerDataModuleBuild'";
    ASSERT_EQ(create({}, modules + "[Updater]\nEnabled=false\n"), application::Ok);
    EXPECT_EQ(database.query(storedBuild), "1\n");
    application.reset();

    std::function<void()> afterUpdate;
    applicationSeams.registerModuleUpdateTask = [&](std::function<void()> callback) {
        afterUpdate = std::move(callback);
    };
    // Setting the recorded build back to 0 makes the shipped build 1 the newer one again, so the
    // callback has something to install.
    database.query("UPDATE config SET value = '0' WHERE name = 'edrServerDataModuleBuild'");
    ASSERT_EQ(create({}, modules), application::Ok);
    // With the updater on nothing is installed at start-up: the update's callback does it.
    EXPECT_EQ(database.query(storedBuild), "0\n");
    // A fatal check, since calling an empty function below would throw.
    ASSERT_TRUE(afterUpdate);
    afterUpdate();
    EXPECT_EQ(database.query(storedBuild), "1\n");

    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Update from EdrServer module build 1 finished"), std::string::npos) << logs;
}

// The names an administrator gives console users and API clients are stored at start, where the lists read
// user names; only the name changes, and a key that is no user UUID is named in the log.
TEST_F(ApplicationTest, ClientNamesOfTheSettingsAreStoredAtStart)
{
    // This user already has a group and the staff mark, and the start may change only the name.
    // The second key in the settings is written without hyphens and has no row yet, so one is
    // added with NULL in the other columns.
    database.query("INSERT INTO console_user_names (user_uuid, name, home_group, staff) VALUES "
                   "(UNHEX('11111111222233334444555555555555'), 'ann', UNHEX('a2000000000000000000000000000050'), 1)");
    ASSERT_EQ(create({}, "[ClientNameSubstitution]\n11111111-2222-3333-4444-555555555555=Ann Analyst\n"
                         "99999999888877776666555555555555=Nightly import\nnot-a-user=Nobody\n"),
              application::Ok);
    EXPECT_EQ(database.query("SELECT HEX(user_uuid), name, HEX(home_group), staff FROM console_user_names "
                             "ORDER BY user_uuid"),
              "11111111222233334444555555555555\tAnn Analyst\tA2000000000000000000000000000050\t1\n"
              "99999999888877776666555555555555\tNightly import\tNULL\tNULL\n");
    EXPECT_NE(finishedLogs().find("ClientNameSubstitution: 'not-a-user' is not a user UUID; ignored"),
              std::string::npos);
}

TEST_F(ApplicationTest, TheDataAccessFactoryHandsOutAFreshObjectOfTheConfiguredKind)
{
    ASSERT_EQ(create(), application::Ok);
    // The application itself is the factory, so every object made through this reference depends
    // on it and must not be used after the reset below.
    da::IDataAccessFactory& factory = *application;
    da::DataAreas first = factory.create();
    da::DataAreas second = factory.create(1);
    // Two objects from the same factory must not share a core, or their users would work on the
    // same one.
    EXPECT_NE(first.sharedCore(), second.sharedCore());
    EXPECT_EQ(first.core().contentOwner(), da::DataAccessCore::ContentOwner::console);
    // The argument of create() is the number of attempts, which the core reports back.
    EXPECT_EQ(second.core().maxAttempts(), 1);
    // A real read through the area shows that the object is connected to the database and not just
    // constructed.
    const std::optional<std::string> version = first.area<da::IConfigurationData>()->getConfigValue("dbVersion");
    ASSERT_TRUE(version);
    EXPECT_FALSE(version->empty());
    application.reset();

    ASSERT_EQ(create({}, "EdrDataMigrated=true\n"), application::Ok);
    EXPECT_EQ(application->create().core().contentOwner(), da::DataAccessCore::ContentOwner::cloud);
}

// Sets the three console flags and leaves the others, such as the scheduler's, at their defaults.
// One of the three being true is enough for the application to ask for a connector; the tests
// below use each of them alone.
service::ApplicationFlags consoleFlags(bool users, bool groups, bool logs)
{
    service::ApplicationFlags flags;
    flags.talisoUsers = users;
    flags.talisoGroups = groups;
    flags.talisoLogs = logs;
    return flags;
}

TEST_F(ApplicationTest, TheConsoleConnectorExistsOnlyForConsoleFeatures)
{
    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    bool policyAsked = false;
    applicationSeams.buildGlobalPolicy = [&](const console::GlobalPolicyConnection&) {
        policyAsked = true;
        return std::optional<std::string>();
    };
    ASSERT_EQ(create(consoleFlags(false, false, false), "GlobalPolicyConfigurationRetryTime=0\n"), application::Ok);
    EXPECT_EQ(application->consoleConnector(), nullptr);
    EXPECT_TRUE(factory.created.empty());
    // The policy job would run on the pool's workers, so the application is started and stopped
    // before the test concludes that nothing asked for a policy.
    ASSERT_TRUE(application->start({}));
    application->stop(service::StopKind::Final);
    EXPECT_FALSE(policyAsked);
    const std::string logs = finishedLogs();
    EXPECT_EQ(logs.find("Global Policy:"), std::string::npos) << logs;
}

TEST_F(ApplicationTest, OnThePremisesTheConsoleIsPingedAndItsRightsChecked)
{
    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    // A right of type Use where Write is required does not count.
    factory.console->granted = {{boost::uuids::string_generator()("00000000-0000-0000-7004-000000000044"), 5}};
    ASSERT_EQ(create(consoleFlags(false, false, true), "PublicHostname=console.example\n" +
                                                           secureListeners(0, 8443, 8443) +
                                                           "[TalisoServer]\nUpdateInterval=30\n"),
              application::Ok);
    EXPECT_EQ(application->consoleConnector(), factory.console.get());
    // The address is put together from PublicHostname and the web listener: https with port 8443
    // here, and http with port 8080 in the second start, where the listener runs without TLS.
    EXPECT_EQ(factory.created, std::vector<std::string>{"premises https://console.example:8443"});
    // The pair is interval and retries. 30 is the UpdateInterval of the settings; the 5 comes from
    // no setting in this test.
    EXPECT_EQ(factory.console->pings, (std::vector<std::pair<int, int>>{{30, 5}}));
    application.reset();

    // A console that cannot be reached still leaves the server its connector.
    factory.console->unreachable = true;
    // The factory is used for both starts, so the list is emptied to show the second address
    // alone.
    factory.created.clear();
    ASSERT_EQ(create(consoleFlags(true, false, false),
                     "useUnsecureConnection=true\nPortForWeb=8080\nPortForSecureWeb=0\nPortForAgents=0\n"
                     "PublicHostname=console.example\n"),
              application::Ok);
    EXPECT_EQ(factory.created, std::vector<std::string>{"premises http://console.example:8080"});
    EXPECT_NE(application->consoleConnector(), nullptr);

    // Both starts logged into this folder: the missing permission belongs to the first, the failed
    // connection to the second.
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Error: Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000044:Write"),
              std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Korvan Orvel: supports for extended user access rights is (true)"), std::string::npos);
    EXPECT_NE(logs.find("Korvan Orvel: there was a problem while connecting to Korvan Orvel Server - access rights "
                        "unavailable. console unreachable"),
              std::string::npos)
        << logs;
}

TEST_F(ApplicationTest, OrvelAuthConsoleUsersLogInThroughTheConsole)
{
    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    const std::uint16_t port = freeLocalPort();
    ASSERT_EQ(
        create(consoleFlags(true, false, false), "useUnsecureConnection=true\nPortForWeb=" + std::to_string(port) +
                                                     "\nPortForSecureWeb=0\nPortForAgents=0\n"
                                                     "PublicHostname=console.example\n"),
        application::Ok);
    ASSERT_TRUE(application->start({}));
    const auto request = [port](const std::string& head, const std::string& body) {
        return httptest::roundTrip(port, head +
                                             "Host: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body);
    };

    const httptest::RawReply accepted =
        request("POST /FRONTEND/LOGIN HTTP/1.1\r\n", R"({"username": "orvel-ann", "password": "pw"})");
    EXPECT_EQ(accepted.status(), 200) << accepted.bytes;
    // The device token comes from the fake console, so its presence in the body shows that the
    // console's answer and not a local account decided the login.
    EXPECT_NE(accepted.body().find(R"("deviceToken": "device-ann")"), std::string::npos) << accepted.bytes;
    const std::optional<std::string> token = accepted.header("X-Security-Token");
    ASSERT_TRUE(token.has_value()) << accepted.bytes;

    // The browser's one-time token for the console comes from the console.
    const httptest::RawReply oneTime =
        request("GET /FRONTEND/ONETIMETOKEN HTTP/1.1\r\nAuthorization: Bearer " + *token + "\r\n", "");
    EXPECT_EQ(oneTime.status(), 200) << oneTime.bytes;
    EXPECT_NE(oneTime.body().find("console-ott"), std::string::npos) << oneTime.bytes;

    const httptest::RawReply refused =
        request("POST /FRONTEND/LOGIN HTTP/1.1\r\n", R"({"username": "orvel-ann", "password": "wrong"})");
    // The console's refusal becomes a 401, its message is passed on to the browser, and no session
    // token is handed out.
    EXPECT_EQ(refused.status(), 401) << refused.bytes;
    EXPECT_NE(refused.body().find("Invalid username or password."), std::string::npos) << refused.bytes;
    EXPECT_FALSE(refused.header("X-Security-Token").has_value());
    application->stop(service::StopKind::Final);
}

// The console's download routes reach the server's download manager.
TEST_F(ApplicationTest, TheConsoleDownloadRoutesReachTheDownloadManager)
{
    FakeConnectorFactory factory;
    // The right has to be added before the login, because the login is when the server learns what
    // the console grants.
    factory.console->annRights.push_back(
        {utils::parseUuid("ffffffff-ffff-ffff-7022-000000000000"), taliso::AccessType::Use});
    applicationSeams.consoleConnectors = &factory;
    const std::uint16_t port = freeLocalPort();
    ASSERT_EQ(
        create(consoleFlags(true, false, false), "useUnsecureConnection=true\nPortForWeb=" + std::to_string(port) +
                                                     "\nPortForSecureWeb=0\nPortForAgents=0\n"
                                                     "PublicHostname=console.example\n"),
        application::Ok);
    ASSERT_TRUE(application->start({}));
    const auto request = [port](const std::string& head, const std::string& body) {
        return httptest::roundTrip(port, head +
                                             "Host: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body);
    };
    const httptest::RawReply accepted =
        request("POST /FRONTEND/LOGIN HTTP/1.1\r\n", R"({"username": "orvel-ann", "password": "pw"})");
    const std::optional<std::string> token = accepted.header("X-Security-Token");
    ASSERT_TRUE(token.has_value()) << accepted.bytes;

    // The uuid belongs to no download, so the manager answers 400 and writes a log line of its
    // own. That line is the proof that the request got past the route and the rights check; a
    // status alone could have come from an earlier stage.
    const httptest::RawReply status =
        request("POST /FRONTEND/DOWNLOAD/STATUS HTTP/1.1\r\nAuthorization: Bearer " + *token + "\r\n",
                R"({"uuid":"0b9d2c4e-7f1a-4c3b-8e5d-6a7b8c9d0e1f"})");
    EXPECT_EQ(status.status(), 400) << status.bytes;
    application->stop(service::StopKind::Final);
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Download status check - obtained wrong uuid"), std::string::npos) << logs;
}

// The running server's web console answers monitors and serves the console's constants without a session.
TEST_F(ApplicationTest, TheWebConsoleServesHealthAndTheConstantsScript)
{
    const std::uint16_t port = freeLocalPort();
    ASSERT_EQ(create({}, "useUnsecureConnection=true\nPortForWeb=" + std::to_string(port) +
                             "\nPortForSecureWeb=0\nPortForAgents=0\n"),
              application::Ok);
    ASSERT_TRUE(application->start({}));
    const auto get = [port](const std::string& path) {
        return httptest::roundTrip(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    };
    const httptest::RawReply ingress = get("/health/events-ingress");
    EXPECT_EQ(ingress.status(), 200) << ingress.bytes;
    EXPECT_NE(ingress.body().find("\"isDbWorking\": true"), std::string::npos) << ingress.bytes;
    const httptest::RawReply script = get("/serverInfo.js");
    EXPECT_EQ(script.status(), 200) << script.bytes;
    EXPECT_EQ(script.header("Content-Type"), "application/javascript");
    EXPECT_TRUE(script.body().starts_with("var serverInfo = {")) << script.bytes;
    // The two pages above are served without a session, whereas the settings route needs one and
    // refuses the same kind of request.
    EXPECT_EQ(get("/FRONTEND/SERVER/SETTINGS").status(), 401);
    application->stop(service::StopKind::Final);
}

// The console's incident and comment routes reach the server's incidents in its database.
TEST_F(ApplicationTest, TheConsoleIncidentAndCommentRoutesReachTheServersDatabase)
{
    FakeConnectorFactory factory;
    // The helper has already created and started the server and logged in, so the test just sends
    // requests and has to stop the server itself.
    const auto request = startConsoleAndLogIn(factory, consoleFlags(true, false, false));

    // No incident 7 is stored: it has no access group to check the caller against.
    const httptest::RawReply objects = request("GET /FRONTEND/INCIDENTS/7/OBJECTS HTTP/1.1\r\n", "");
    EXPECT_EQ(objects.status(), 400) << objects.bytes;
    const httptest::RawReply graph = request("GET /FRONTEND/INCIDENTS/7/GRAPH HTTP/1.1\r\n", "");
    EXPECT_EQ(graph.status(), 400) << graph.bytes;
    // Scripts carry no comments.
    const httptest::RawReply comments =
        request("POST /FRONTEND/COMMENTS HTTP/1.1\r\n", R"({"objectType": 2, "objectId": 1})");
    EXPECT_EQ(comments.status(), 400) << comments.bytes;
    application->stop(service::StopKind::Final);
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Invalid object type detected."), std::string::npos) << logs;
}

// The console's detect-only switch goes into the server's own settings in its database, and the rule editor
// learns the rule language of the server's engine.
TEST_F(ApplicationTest, TheConsoleSwitchesDetectOnlyModeInTheServersSettingsAndReadsTheRuleSyntax)
{
    FakeConnectorFactory factory;
    // Granted in addition to the product right and before the login inside the helper, since
    // rights added later would not be part of that login.
    factory.console->annRights.push_back({web::consoleRightId(0x7022, 0x19), taliso::AccessType::Write});
    const auto request = startConsoleAndLogIn(factory, consoleFlags(true, false, false));

    const httptest::RawReply switched =
        request("POST /FRONTEND/RULEDETECTONLYMODE HTTP/1.1\r\n", R"({"enabled": true})");
    EXPECT_EQ(switched.status(), 200) << switched.bytes;
    // The pattern leaves the part of the name before DetectOnlyMode open. A single line as the
    // result also shows that there is one such row and not several.
    EXPECT_EQ(database.query("SELECT value FROM policy_config WHERE name LIKE '%DetectOnlyMode'"), "true\n");
    const httptest::RawReply mode = request("GET /FRONTEND/RULEDETECTONLYMODE HTTP/1.1\r\n", "");
    EXPECT_NE(mode.body().find("true"), std::string::npos) << mode.bytes;

    const httptest::RawReply syntax = request("GET /FRONTEND/RULESYNTAX HTTP/1.1\r\n", "");
    EXPECT_EQ(syntax.status(), 200) << syntax.bytes;
    EXPECT_NE(syntax.body().find("\"ProcessInfo\""), std::string::npos) << syntax.bytes;
    application->stop(service::StopKind::Final);
}

TEST_F(ApplicationTest, AConsoleLibraryThatCannotStartFailsTheInitialisation)
{
    FakeConnectorFactory factory;
    factory.failing = true;
    applicationSeams.consoleConnectors = &factory;
    // The factory throws while the connector is being made, so the initialisation ends at the step
    // "console connection". An unreachable console, by contrast, lets the start go on.
    EXPECT_EQ(create(consoleFlags(true, true, true)), application::Failure);
    EXPECT_EQ(observer.steps.back(), "console connection");
    const std::string logs = finishedLogs();
    // The same cause is logged twice, once by the console step and once as the reason why the
    // server cannot start.
    EXPECT_NE(logs.find("Korvan Orvel: server API failed to initialize. console library refused"), std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Cannot start VqServer. console library refused"), std::string::npos) << logs;
}

// Without a factory of the test's own the application makes the real connector: the dispatcher over the
// console's server library, which is not installed beside this program.
TEST_F(ApplicationTest, WithoutTheConsoleLibraryTheOwnConnectorFailsTheInitialisation)
{
    // The expected place of the library is the folder of the running program, which /proc/self/exe
    // names on Linux. The check below makes sure that the test's precondition holds on this
    // machine.
    const std::filesystem::path library =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libBrokwire.so";
    ASSERT_FALSE(std::filesystem::exists(library)) << library << " would be loaded";

    EXPECT_EQ(create(consoleFlags(true, false, false), "PublicHostname=console.example\n" +
                                                           secureListeners(0, 8443, 8443) +
                                                           "[TalisoServer]\nHost=mendrix.example\n"),
              application::Failure);
    EXPECT_EQ(observer.steps.back(), "console connection");
    // The application object exists after the failed start, but its connector is null.
    EXPECT_EQ(application->consoleConnector(), nullptr);
    const std::string logs = finishedLogs();
    // The settings are read and logged before the library is loaded.
    EXPECT_NE(logs.find("Creating Mendrix Connector with"), std::string::npos) << logs;
    EXPECT_NE(logs.find("serverHostname='mendrix.example'"), std::string::npos) << logs;
    // The endpoint joins PublicHostname, the port of the secure web listener and a fixed path.
    EXPECT_NE(logs.find("vqServerDetectionEndpoint='https://console.example:8443/console/detection'"),
              std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Error: Korvan Orvel: server API failed to initialize. failed to load library 'Brokwire'"),
              std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Cannot start VqServer. failed to load library 'Brokwire'"), std::string::npos) << logs;
    // Nothing of the console's exchanges was tried.
    EXPECT_EQ(logs.find("access rights"), std::string::npos) << logs;
}

// The real dispatcher made as the application's own factory makes it, over a console client of the test's.
class DispatcherOverFakeClient : public application::IConsoleConnectorFactory
{
public:
    // Calls the same function that builds the dispatcher for the server and supplies only the
    // client behind it, so the dispatcher's own logic runs against recorded calls. The lambda
    // captures this, so the factory must exist whenever the lambda may be called.
    std::shared_ptr<console::IKorvanOrvelConnector> createOnPremises(IReporting& reporting,
                                                                     utils::ConfigurationManager& configuration,
                                                                     const std::string& baseAddress) override
    {
        return console::createMendrixConnector(reporting, configuration, baseAddress, time,
                                               [this](const console::TalisoDispatcherSettings&, IReporting&) {
                                                   return std::make_unique<vqtest::FakeBrokwire>(console);
                                               });
    }
    std::shared_ptr<console::IKorvanOrvelConnector> createCloud(IReporting&, utils::ConfigurationManager&,
                                                                const std::string&,
                                                                std::shared_ptr<web::TokenGenerator>) override
    {
        // The tests with this factory do not set Cloud, so they do not come here.
        return nullptr;
    }

    // This is the console of the legacy tests' helpers, not the FakeConsole defined above: it
    // stands behind the client library and is reached through the dispatcher, instead of taking
    // the dispatcher's place.
    std::shared_ptr<vqtest::FakeConsole> console = std::make_shared<vqtest::FakeConsole>();
    utils::SystemTimeSource time;
};

// A console that sends a certificate and knows the default account; certificates are not checked here.
void prepareConsole(vqtest::FakeConsole& console)
{
    // The names in the certificate are those of the Host that kDispatcherSettings configures.
    vqtest::TestCertificate certificate = vqtest::makeCertificate("mendrix.example", "DNS:mendrix.example", nullptr);
    console.certificateData = vqtest::certificateData({certificate.certificate.get()});
    console.users["Administrator"] =
        taliso::UserUuid(boost::uuids::string_generator()("00000000-0000-0000-0000-00000000a001"));
}

// The first line still belongs to [Server], where buildObjects() inserts the text; the others open
// [TalisoServer]. Host and Port together give the "mendrix.example:2300" that the test below finds
// in the recorded calls.
const std::string kDispatcherSettings = "PublicHostname=console.example\n[TalisoServer]\nHost=mendrix.example\n"
                                        "Port=2300\nVerifyCert=false\n";

TEST_F(ApplicationTest, TheDispatcherIsConnectedAndItsAccountsRightsChecked)
{
    DispatcherOverFakeClient factory;
    prepareConsole(*factory.console);
    applicationSeams.consoleConnectors = &factory;
    ASSERT_EQ(create(consoleFlags(true, false, false), kDispatcherSettings), application::Ok);
    ASSERT_NE(dynamic_cast<console::TALISOBrokwireDispatcher*>(application->consoleConnector()), nullptr);
    // The calls are copied out for the search, so one list serves both checks, whatever order the
    // calls came in.
    const std::vector<std::string> calls = factory.console->recorded();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "createConnection mendrix.example:2300"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "getUserAccessRights false"), calls.end());

    // The client grants one right of no known identifier: every required right is missing.
    const std::string logs = finishedLogs();
    for (const std::string line :
         {"Korvan Orvel: supports for extended user access rights is (true)",
          "Error: Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000002:Read",
          "Error: Korvan Orvel: missing permission, 00000000-0000-0000-7021-000000000000:Write",
          "Debug: Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000041:Write"})
        EXPECT_NE(logs.find(line), std::string::npos) << line << "\n" << logs;
    // These lines must not occur. The right ending in 41 is reported as Debug above, so it may not
    // be there as an Error as well, and the rights were read, so they cannot be unavailable.
    for (const std::string line :
         {"Error: Korvan Orvel: missing permission, 00000000-0000-0000-7004-000000000041", "access rights unavailable"})
        EXPECT_EQ(logs.find(line), std::string::npos) << line << "\n" << logs;
}

TEST_F(ApplicationTest, RightsTheDispatcherCannotReadLeaveTheServerItsConnector)
{
    DispatcherOverFakeClient factory;
    prepareConsole(*factory.console);
    // Makes just this call fail. The connection itself succeeds, which is why the server keeps its
    // connector and the start ends with Ok.
    factory.console->failing = {"getUserAccessRights"};
    applicationSeams.consoleConnectors = &factory;
    ASSERT_EQ(create(consoleFlags(false, true, false), kDispatcherSettings), application::Ok);
    EXPECT_NE(dynamic_cast<console::TALISOBrokwireDispatcher*>(application->consoleConnector()), nullptr);
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Error: Korvan Orvel: there was a problem while connecting to Korvan Orvel Server - access "
                        "rights unavailable. Console refused getUserAccessRights"),
              std::string::npos)
        << logs;
    // Rights that could not be read are not reported as missing; the log has to keep the two cases
    // apart.
    EXPECT_EQ(logs.find("missing permission"), std::string::npos) << logs;
}

// In the cloud the own factory makes the gRPC connector (the channel connects lazily, so no console is needed
// here); without the console's host the start fails.
TEST_F(ApplicationTest, InTheCloudTheOwnFactoryMakesTheGrpcConnector)
{
    ASSERT_EQ(create(consoleFlags(true, true, true),
                     "Cloud=true\n[TalisoServer]\nHost=127.0.0.1\nPort=1\nUseTls=0\n"
                     "VqUuid=6f1c2a0e-9b7d-4c3e-8a51-2d4e6f708192\nUuid=0d9e8f7a-6b5c-4d3e-9f21-a0b1c2d3e4f5\n"),
              application::Ok);
    ASSERT_NE(application->consoleConnector(), nullptr);
    EXPECT_TRUE(application->consoleConnector()->isGrpcConnector());
    // The cloud console takes the detection statistics, so their export is scheduled.
    EXPECT_NE(application->scheduler().findTask("TalisoSyncDetectionStatisticsTask"), nullptr);
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Creating Tovra Connector with "), std::string::npos) << logs;
    EXPECT_EQ(logs.find("Creating Mendrix Connector"), std::string::npos) << logs;
}

TEST_F(ApplicationTest, InTheCloudAConsoleWithoutHostEndsTheStart)
{
    // The test leaves open which failure status is returned and pins down the reason through the
    // log.
    EXPECT_NE(create(consoleFlags(true, true, true), "Cloud=true\n"), application::Ok);
    EXPECT_NE(finishedLogs().find("Missing Host for TalisoServer"), std::string::npos) << finishedLogs();
}

TEST_F(ApplicationTest, TheGlobalPolicyIsRetriedOnTheServerPoolUntilTheConsoleTakesIt)
{
    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    // Together with the engine's refusal of the first attempt this makes two failed attempts
    // before the third succeeds.
    factory.console->policyFailures = 1;
    // Changed by the policy job on a pool worker. The test reads it before start() and after
    // stop(), when no worker is running, so it needs no lock.
    int engineCalls = 0;
    applicationSeams.buildGlobalPolicy = [&](const console::GlobalPolicyConnection& connection) {
        // The engine refuses the first attempt; the console fails the second.
        if (++engineCalls == 1)
            return std::optional<std::string>();
        // Every field of the connection goes into the text, so one comparison with the expected
        // policy checks that all the settings arrived.
        return std::optional<std::string>("{\"server\":\"" + connection.serverAddress + ":" +
                                          std::to_string(connection.serverDataPort) + "\",\"cert\":\"" +
                                          connection.agentCertificate + "\",\"password\":\"" +
                                          connection.certificatePassword.value_or("") + "\"}");
    };
    ASSERT_EQ(create(consoleFlags(false, true, false),
                     "Cloud=true\nGlobalPolicyConfigurationRetryTime=0\n[GlobalAgentPolicy]\nAgentCert=CERT-PEM-TEXT\n"
                     "AgentCertPassword=cert-secret\nServerAddress=edr.example\nServerDataPort=8093\n"),
              application::Ok);
    ASSERT_EQ(factory.created.size(), 1u);
    // Searching backwards from position 0 can match only at the very start. This checks the kind
    // and the scheme and leaves the host and port open.
    EXPECT_EQ(factory.created[0].rfind("cloud http://", 0), 0u) << factory.created[0];
    EXPECT_TRUE(factory.console->pings.empty()) << "no ping and no rights check in the cloud";
    // The job waits for the pool's workers.
    EXPECT_EQ(engineCalls, 0);
    ASSERT_TRUE(application->start({}));
    // The wait ends with the first accepted policy or after 30 seconds, so stop() does not cut the
    // retries short.
    ASSERT_EQ(factory.console->policySent.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    application->stop(service::StopKind::Final);
    // Attempt 1: the engine gives nothing. Attempt 2: the engine answers and the console times
    // out. Attempt 3: both succeed. That makes three engine calls, one policy at the console and
    // the two failure lines counted below.
    EXPECT_EQ(engineCalls, 3);
    EXPECT_EQ(
        factory.console->policies,
        std::vector<std::string>{R"({"server":"edr.example:8093","cert":"CERT-PEM-TEXT","password":"cert-secret"})"});

    const std::string logs = finishedLogs();
    // The log shows the policy with certificate and password replaced by ***, while the console
    // received the full text. The two checks that follow make sure that neither value appears
    // elsewhere in the log.
    EXPECT_NE(logs.find(R"(Set global policy "{"server":"edr.example:8093","cert":"***","password":"***"}")"),
              std::string::npos)
        << logs;
    EXPECT_EQ(logs.find("CERT-PEM-TEXT"), std::string::npos) << logs;
    EXPECT_EQ(logs.find("cert-secret"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Global Policy: failed configuring Global Policy in Korvan Orvel. console timed out"),
              std::string::npos)
        << logs;
    EXPECT_NE(logs.find("Global Policy: Successfully configured Global Policy in Korvan Orvel"), std::string::npos)
        << logs;
    std::size_t failures = 0;
    // Counts the occurrences by searching on from one character past the last hit.
    for (std::size_t at = logs.find("Global Policy: failed"); at != std::string::npos;
         at = logs.find("Global Policy: failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << logs;
}

// The running server writes the agents' global policy into the configuration engine module it loaded, and what
// the engine saved goes to the console as the engine wrote it. A reply the server cannot read fails that attempt
// only: the job tries again, and the engine never sees a request for an edit it did not open.
TEST_F(ApplicationTest, TheGlobalPolicyIsWrittenThroughTheLoadedConfigurationEngine)
{
    vqtest::StandInConfigurationEngine engine;
    // The number the engine gives to an edit it opens. The requests that write values are checked
    // for it further down.
    engine.setTransaction(77);
    // The text holds a raw tab and a letter of two UTF-8 bytes. As the test compares for equality,
    // any new formatting or escaping on the way to the console would show.
    const std::string saved = "{\"agent\":{\"server\":\"edr.example:8093\"},\"note\":\"tab\there \xc3\xa9\"}";
    engine.setSavedPolicy(saved);
    // The first attempt's start of an edit is answered with a cut reply.
    engine.queueReply(R"({"error":null,"result":77)");
    const std::string packer = std::string("/usr/bin/python3 ") + VQ_SOURCE_DIR + "/scripts/pack-module";
    const std::filesystem::path core = dir / "modules" / "modcore" / "1" / "modcore.dll";
    const std::filesystem::path file = dir / "modules" / engine.kModuleFile / "9" / "modtamsel.dll";
    // The build number given to the packer is the name of the folder the file lies in, 1 and 9.
    for (const std::string& command : {packer + " pack --build 1 --version 1 '" + core.string() + "'",
                                       packer + " pack --build 9 --version 9.0 '" + file.string() + "'"})
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // Trusted as the shipped modules are: a catalog beside each file, signed by the build's key.
    ASSERT_TRUE(vqtest::catalogModuleFiles({core, file}));

    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    ASSERT_EQ(create(consoleFlags(false, true, false),
                     "Cloud=true\nGlobalPolicyConfigurationRetryTime=0\nModulesPath=" + (dir / "modules").string() +
                         "\nModulesRootsPath=" + vqtest::buildModuleRoots().string() +
                         "\n[GlobalAgentPolicy]\nAgentCert=CERT-PEM-TEXT\nAgentCertPassword=cert-secret\n"
                         "ServerAddress=edr.example\nServerDataPort=8093\n"),
              application::Ok);
    EXPECT_EQ(engine.productCode(), "vq") << "the engine is opened with the other modules";
    ASSERT_TRUE(application->start({}));
    ASSERT_EQ(factory.console->policySent.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    application->stop(service::StopKind::Final);
    EXPECT_EQ(factory.console->policies, std::vector<std::string>{saved});

    // The edit was started twice: once with the cut reply and once with success. Saving and
    // closing happen once, since the first attempt had no transaction it could refer to.
    EXPECT_EQ(engine.count("_TM.rpc_api.start_policy_edit"), 2u);
    EXPECT_EQ(engine.count("_TM.rpc_api.save_policy"), 1u);
    EXPECT_EQ(engine.count("_TM.rpc_api.transaction_close"), 1u) << "only the edit the engine opened is closed";
    // The values may be spread over several requests, so the texts are joined and searched
    // together. Each of these requests must by itself carry the transaction number 77.
    std::string written;
    for (const std::string& request : engine.requests())
        if (request.find("_TM.rpc_api.screen_values_set") != std::string::npos)
        {
            EXPECT_NE(request.find("\"transaction_id\":77"), std::string::npos) << request;
            EXPECT_NE(request.find("\"policy_flag\":2"), std::string::npos) << request;
            written += request;
        }
    for (const char* value :
         {"\"agent.connection.IpAddressOrHostname\":\"edr.example\"", "\"agent.connection.Port\":\"8093\"",
          "\"agent.cloud.certificate.blob\":\"CERT-PEM-TEXT\"", "\"agent.cloud.certificate.password\":\"cert-secret\""})
        EXPECT_NE(written.find(value), std::string::npos) << value << "\n" << written;

    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Global Policy: failed configuring Global Policy in Korvan Orvel"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Global Policy: Successfully configured Global Policy in Korvan Orvel"), std::string::npos)
        << logs;
    EXPECT_EQ(logs.find("cert-secret"), std::string::npos) << logs;
}

TEST_F(ApplicationTest, WithoutAnAgentCertificateThePolicyJobSucceedsAtOnce)
{
    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    bool engineAsked = false;
    // The callback stands in for the engine only to notice a call. If it were called, its empty
    // result would count as a failed attempt.
    applicationSeams.buildGlobalPolicy = [&](const console::GlobalPolicyConnection&) {
        engineAsked = true;
        return std::optional<std::string>();
    };
    ASSERT_EQ(create(consoleFlags(true, false, false)), application::Ok);
    ASSERT_TRUE(application->start({}));
    const std::filesystem::path logs = dir / "appdata" / "Logs";
    // The job runs on a pool worker after start() has returned, so the live log is polled for its
    // result. Stopping at once might end the pool before the job had its turn.
    vqtest::eventually(
        [&] { return readFolder(logs).find("Global Policy: Successfully configured") != std::string::npos; });
    application->stop(service::StopKind::Final);
    EXPECT_FALSE(engineAsked);
    EXPECT_NE(finishedLogs().find("Global Policy: Successfully configured Global Policy in Korvan Orvel"),
              std::string::npos);
}

TEST_F(ApplicationTest, StartedListenersAcceptConnectionsAndStopClosesThem)
{
    // The ports are chosen once and used again by the later cases, so a stop has to release them
    // or the next start would find them taken.
    const std::uint16_t plain = freeLocalPort();
    const std::uint16_t web = freeLocalPort();
    const std::uint16_t agents = freeLocalPort();
    struct Case
    {
        const char* name;
        std::string settings;
        std::vector<std::pair<std::string, std::uint16_t>> listening;
        bool sharedDataServer;
    };
    const std::vector<Case> cases = {
        {"three servers",
         secureListeners(plain, web, agents),
         {{"http", plain}, {"https", web}, {"https", agents}},
         false},
        {"console and agents on one port", secureListeners(plain, web, web), {{"http", plain}, {"https", web}}, true},
        {"console without TLS",
         "useUnsecureConnection=true\nPortForWeb=" + std::to_string(plain) + "\nPortForSecureWeb=0\nPortForAgents=0\n",
         {{"http", plain}},
         true},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(create({}, c.settings), application::Ok) << c.name;
        // Without a port of their own the agents are served by the console's server, and both
        // accessors return the same object. A redirection server exists in the cases where a plain
        // port stands beside a TLS one, which here means more than one listening entry.
        EXPECT_EQ(application->dataServer() == application->webConsoleServer(), c.sharedDataServer) << c.name;
        EXPECT_EQ(application->redirectionServer() != nullptr, c.listening.size() > 1) << c.name;
        // Nothing listens before the start.
        for (const auto& [scheme, port] : c.listening)
            EXPECT_EQ(statusFrom(scheme, port), "000") << c.name << " " << port;
        ASSERT_TRUE(application->start({})) << c.name;
        for (const auto& [scheme, port] : c.listening)
        {
            // A status other than 000 is enough: the test asks whether the port answers, over TLS
            // where the scheme says so, and not what the page returns.
            const std::string status = statusFrom(scheme, port);
            EXPECT_NE(status, "000") << c.name << " " << scheme << " " << port;
            EXPECT_EQ(status.size(), 3u) << c.name;
        }
        application->stop(service::StopKind::Final);
        for (const auto& [scheme, port] : c.listening)
            EXPECT_EQ(statusFrom(scheme, port), "000") << c.name << " " << port;
        application.reset();
    }
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Data server has started"), std::string::npos) << logs;
    // The live terminals go before the listeners.
    const std::size_t terminals = logs.find("ShellCommander: stopping, dropping 0 active session(s)");
    EXPECT_NE(terminals, std::string::npos) << logs;
}

// The status of one request to the agents' listener, with the client certificate of that computer
// when one is named; "000" when the TLS handshake failed.
std::string agentStatus(std::uint16_t port, const std::string& path, const std::string& certificates,
                        const std::string& computer = "")
{
    // The status poll is the one POST route among these.
    const char* method = path.rfind("/CONTROL/", 0) == 0 ? "POST" : "PUT";
    // --data-binary sends a body of one byte. -k turns off the check of the server's certificate
    // only; whether a client certificate is asked for remains the server's decision.
    std::string command =
        "curl -sk --max-time 20 -o /dev/null -w '%{http_code}' -X " + std::string(method) + " --data-binary x ";
    if (!computer.empty())
        command +=
            "--cert '" + certificates + "/" + computer + ".pem' --key '" + certificates + "/" + computer + ".key' ";
    return outputOf(command + "https://127.0.0.1:" + std::to_string(port) + path + " 2>/dev/null");
}

TEST_F(ApplicationTest, AgentCertificatesActOnlyForTheirComputerAndTheirAbsenceIsWarnedAtEachStart)
{
    // The agents' authority and certificates of the embedded set-up, made by its own script.
    const std::string ca = (dir / "agent-ca").string();
    const std::string issued = (dir / "agent-certificates").string();
    // The functions come from a shell script, which bash has to load before it can call them. Both
    // computers get certificates of the same authority, so a refusal of pc-a when it speaks for
    // pc-b can come only from the comparison of names.
    ASSERT_EQ(std::system(("bash -c '. " VQ_SOURCE_DIR "/scripts/lib/agent-ca.sh && agent_ca_ensure " + ca +
                           " && agent_ca_issue " + ca + " pc-a " + issued + " && agent_ca_issue " + ca + " pc-b " +
                           issued + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string warning = "Warning: the agents' listener (port ";

    const std::uint16_t agents = freeLocalPort();
    ASSERT_EQ(
        create({}, secureListeners(0, 0, agents) + "AgentCertificateForServerConnectionCaStorePath=" + ca + "/store\n"),
        application::Ok);
    ASSERT_TRUE(application->start({}));
    // With the authority's store configured three outcomes are told apart: 200 for the computer
    // named in the certificate, 403 after the handshake for another computer, and 000 without a
    // certificate, when the handshake itself fails. The second request shows that the names are
    // compared without regard to case.
    EXPECT_EQ(agentStatus(agents, "/AUTOUPDATE/PINGS/pc-a", issued, "pc-a"), "200");
    EXPECT_EQ(agentStatus(agents, "/AUTOUPDATE/PINGS/PC-B", issued, "pc-b"), "200");
    EXPECT_EQ(agentStatus(agents, "/AUTOUPDATE/PINGS/pc-b", issued, "pc-a"), "403");
    EXPECT_EQ(agentStatus(agents, "/CONTROL/STATUS/pc-b", issued, "pc-a"), "403");
    EXPECT_EQ(agentStatus(agents, "/DOWNLOAD/FILE/pc-b/11111111-2222-3333-4444-555555555555", issued, "pc-a"), "403");
    EXPECT_EQ(agentStatus(agents, "/AUTOUPDATE/PINGS/pc-a", issued), "000");
    application->stop(service::StopKind::Final);
    application.reset();
    std::string logs = finishedLogs();
    EXPECT_EQ(logs.find(warning), std::string::npos) << logs;
    EXPECT_NE(logs.find("Agent request from 127.0.0.1 refused (403) for computer \"pc-b\""), std::string::npos);

    // Without the setting the agents still connect, and every start says what that means.
    std::filesystem::remove_all(dir / "appdata" / "Logs");
    // The log folder was emptied while no application was writing to it, so the warnings counted
    // below all come from this one.
    ASSERT_EQ(create({}, secureListeners(0, 0, agents)), application::Ok);
    // The first round ends with a pause, after which the same application may start again. Two
    // starts of one application have to give two warnings, so the warning belongs to start() and
    // not to the initialisation.
    for (int start = 0; start < 2; ++start)
    {
        ASSERT_TRUE(application->start({}));
        EXPECT_EQ(agentStatus(agents, "/AUTOUPDATE/PINGS/pc-b", issued), "200");
        // Without the store even the certificate of another computer is accepted, as no names are
        // compared.
        EXPECT_EQ(agentStatus(agents, "/AUTOUPDATE/PINGS/pc-b", issued, "pc-a"), "200");
        application->stop(start == 0 ? service::StopKind::Pause : service::StopKind::Final);
    }
    logs = finishedLogs();
    std::size_t warnings = 0;
    for (std::size_t at = logs.find(warning); at != std::string::npos; at = logs.find(warning, at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << logs;
    EXPECT_NE(logs.find(warning + std::to_string(agents) + ") runs without client certificates"), std::string::npos);
}

TEST_F(ApplicationTest, EveryRegisteredRouteAnswersAMinimalRequestAndTheServerLivesOn)
{
    // A held status poll ends with its deadline: keep it short, the walk waits for it.
    ASSERT_EQ(create({}, secureListeners(freeLocalPort(), freeLocalPort(), freeLocalPort()) + "ConnectionTimeout=2\n"),
              application::Ok);
    ASSERT_TRUE(application->start({}));
    struct Listener
    {
        const char* name;
        impl::AsioServerBase* server;
        bool tls;
    };
    // The pointers belong to the application and are valid until it is reset; stop() leaves the
    // objects in place.
    const std::vector<Listener> listeners = {{"plain web", application->redirectionServer(), false},
                                             {"secure web", application->webConsoleServer(), true},
                                             {"agents", application->dataServer(), true}};
    // Counts requests and not routes: two for each method of an HTTP route and one for each
    // WebSocket route.
    std::size_t walked = 0;
    for (const Listener& listener : listeners)
    {
        ASSERT_NE(listener.server, nullptr) << listener.name;
        const std::uint16_t port = listener.server->localPort();
        // Any HTTP status counts, refusals included. The walk asks only that a route answers and
        // does not take the server down with it.
        const auto answered = [&](const std::string& what, const std::string& request) {
            const httptest::RawReply reply = httptest::roundTrip(port, request, listener.tls);
            EXPECT_GE(reply.status(), 100) << listener.name << " " << what << ": " << reply.error;
            EXPECT_LE(reply.status(), 599) << listener.name << " " << what;
            ++walked;
        };
        const web::HttpRouteTable& routes = listener.server->routes();
        for (const web::HttpRoute& route : routes.httpRoutes())
        {
            const std::string path = samplePath(route);
            ASSERT_FALSE(path.empty()) << listener.name << ": the walker cannot fill " << route.pathPattern.str();
            for (const std::string& method : sampleMethods(route))
            {
                std::vector<web::HttpRequest::NameValue> arguments;
                // The built path has to match the route it was built from. This tests the walker
                // itself, since a wrong path would reach some other handler and pass unnoticed.
                ASSERT_TRUE(route.match(method, path, arguments)) << method << " " << path;
                // Each method is tried with no body and with an empty JSON object, so that
                // handlers meet both an absent document and one without fields. A GET|POST route
                // is therefore asked four times.
                for (const std::string body : {"", "{}"})
                    answered(method + " " + path + " with body '" + body + "'", minimalRequest(method, path, body));
            }
        }
        // WebSocket routes are kept in a list of their own and are asked once each, with an
        // upgrade request in place of a method and a body.
        for (const web::HttpRoute& route : routes.webSocketRoutes())
        {
            const std::string path = samplePath(route);
            ASSERT_FALSE(path.empty()) << listener.name << ": the walker cannot fill " << route.pathPattern.str();
            answered("upgrade " + path, upgradeRequest(path));
        }
    }
    EXPECT_GE(walked, 11u) << "the agents' routes were not walked";

    // Still serving on every listener.
    for (const Listener& listener : listeners)
    {
        EXPECT_TRUE(listener.server->isStarted()) << listener.name;
        const httptest::RawReply reply = httptest::roundTrip(listener.server->localPort(),
                                                             minimalRequest("GET", "/no-such-route", ""), listener.tls);
        EXPECT_GE(reply.status(), 100) << listener.name << ": " << reply.error;
    }
    application->stop(service::StopKind::Final);
}

TEST_F(ApplicationTest, AStopFromTheStartedCallbackLeavesTheAgentsListenerClosed)
{
    const std::uint16_t agents = freeLocalPort();
    ASSERT_EQ(create({}, secureListeners(0, 0, agents)), application::Ok);
    // The stop comes from inside start(), before it has returned. start() still reports success,
    // and it must not go on to open listeners that the stop has already dealt with.
    EXPECT_TRUE(application->start([this] { application->stop(service::StopKind::Final); }));
    EXPECT_FALSE(application->dataServer()->isStarted());
    EXPECT_FALSE(application->webConsoleServer()->isStarted());
    EXPECT_EQ(statusFrom("https", agents), "000");
}

TEST_F(ApplicationTest, CertificateProblemsNameTheSetting)
{
    struct Case
    {
        std::string settings;
        std::string message;
    };
    const std::string missing = (dir / "missing.pfx").string();
    // A file that does not exist and a file that cannot be opened with the password give different
    // messages. In the third case the web certificate is in order, so the start gets as far as the
    // agents' certificate. The texts mention PortFor, so buildObjects() does not add its listeners
    // without TLS, for which no certificate would be needed.
    const std::vector<Case> cases = {
        {"CertificateFileForWeb=" + missing + "\nPortForWeb=0\nPortForSecureWeb=0\nPortForAgents=0\n",
         "Cannot start VqServer. Exception thrown for CertificateFileForWeb: "},
        {"PortForWeb=0\nPortForSecureWeb=0\nPortForAgents=0\nCertificateFileForWeb=" + certificate.string() +
             "\nCertificatePasswordForWeb=wrong\n",
         "Cannot start VqServer. CertificateFileForWeb is invalid: "},
        {"PortForWeb=0\nPortForSecureWeb=0\nPortForAgents=1\nCertificateFileForWeb=" + certificate.string() +
             "\nCertificatePasswordForWeb=listener-pw\nCertificateFileForAgents=" + missing + "\n",
         "Cannot start VqServer. Exception thrown for CertificateFileForAgents: "},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(create({}, c.settings), application::Failure) << c.settings;
        EXPECT_EQ(observer.steps.back(), "servers");
        application.reset();
    }
    const std::string logs = finishedLogs();
    for (const Case& c : cases)
        EXPECT_NE(logs.find(c.message), std::string::npos) << c.message << "\n" << logs;
}

TEST_F(ApplicationTest, AGridQueriesFileThatDoesNotLoadStopsTheStartNamingTheQueryAndItsLine)
{
    const std::filesystem::path queries = dir / "broken-queries";
    std::filesystem::create_directories(queries);
    // The faulty object opens on the third line of this text, and that is the line the expected
    // message names. A line added above it would change the number.
    configtest::writeFile(queries / "queries.cfg",
                          "{\n"
                          "  \"queryItems\": [\n"
                          "    {\"name\": \"machines\",\n"
                          "     \"columnMap\": [{\"frontendId\": \"id\", \"dbColumnId\": \"clients_groups.id\"}],\n"
                          "     \"selectIntoSession\": [\"#SESSION.SELECT{clients_groups.id} FROM clients_groups\"]}\n"
                          "  ]\n"
                          "}\n");
    EXPECT_EQ(create({}, "QueriesRoot=" + queries.string() + "\n"), application::Failure);
    EXPECT_EQ(observer.steps.back(), "client name substitution and routes");
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Cannot start VqServer. The grid queries in " + (queries / "queries.cfg").string() +
                        " cannot be loaded (query \"machines\"). Problem in the object defined in line 3"),
              std::string::npos)
        << logs;
}

TEST_F(ApplicationTest, TheRouteDumpIsWrittenOnlyWhenAsked)
{
    // The file goes to the working folder, as an administrator running the program by hand expects.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "work");
    // The working folder belongs to the whole process. Until it is put back below the checks are
    // not fatal, since an early return would leave the later tests in this folder.
    std::filesystem::current_path(dir / "work");
    service::ApplicationFlags flags;
    EXPECT_EQ(create(flags), application::Ok);
    // Read before the second start, which writes a file of the same name to the same place.
    const bool writtenUnasked = std::filesystem::exists(dir / "work" / "REST_dump.txt");
    application.reset();
    flags.dumpRest = true;
    EXPECT_EQ(create(flags), application::Ok);
    const bool written = std::filesystem::exists(dir / "work" / "REST_dump.txt");
    // Restored before the results are checked, and before the fixture removes the folder.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(writtenUnasked);
    EXPECT_TRUE(written);
}

TEST_F(ApplicationTest, TheDatabaseIdentifierIsRenewedOnceAfterTheMigrationToTheCloud)
{
    const std::string before = database.query("SELECT value FROM config WHERE name = 'databaseId'");
    ASSERT_FALSE(before.empty());
    // Not migrated: the request waits.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.OnetimeDbIdResetAfterMigration', '1')");
    // Cloud alone is not enough: the request is acted on only when EdrDataMigrated is set as well,
    // as in the next start.
    ASSERT_EQ(create({}, "Cloud=true\n"), application::Ok);
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'databaseId'"), before);
    application.reset();

    ASSERT_EQ(create({}, "Cloud=true\nEdrDataMigrated=true\n"), application::Ok);
    const std::string renewed = database.query("SELECT value FROM config WHERE name = 'databaseId'");
    EXPECT_NE(renewed, before);
    // The request has been cleared after it was carried out. Otherwise each later start would give
    // the database a new identifier.
    EXPECT_FALSE(application->configurationManager().getBoolAtPath("Server.OnetimeDbIdResetAfterMigration", false));
    application.reset();

    // Set where the server cannot clear it, the request is honoured and the administrator told.
    database.query("DELETE FROM policy_config WHERE name = 'Server.OnetimeDbIdResetAfterMigration'");
    // Here the flag stands in the ini file and not in policy_config. The identifier is renewed all
    // the same, and the log names the setting because it is outside what the server can change.
    ASSERT_EQ(create({}, "Cloud=true\nEdrDataMigrated=true\nOnetimeDbIdResetAfterMigration=true\n"), application::Ok);
    EXPECT_NE(database.query("SELECT value FROM config WHERE name = 'databaseId'"), renewed);
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("Resetting databaseID after migration to Nimbra"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Server.OnetimeDbIdResetAfterMigration is set outside the server's own settings"),
              std::string::npos)
        << logs;
}

// Every task name the periodic set may register, in the order of registration.
const std::vector<std::string> kPeriodicTaskNames = {"CPUAndMemoryUsageMeasurmentTask",
                                                     "NetworkLoadMeasurmentTask",
                                                     "MemoryAllocationsReportTask",
                                                     "TovraIncidentUpdatesTask",
                                                     "DbPurgeTask",
                                                     "DbPurgeProcessesTask",
                                                     "DbOptimizeTablesTask",
                                                     "DbSettingsDetectionTask",
                                                     "DownloadModuleCleanerTask",
                                                     "RepunetConnectivityTask",
                                                     "DBCheckRequiredDiskSizeTask",
                                                     "DBSizeMeasurmentTask",
                                                     "TALISOExtendedUserInfoTask",
                                                     "TALISOAdSynchronizationTask",
                                                     "TALISOSubmittedFileInfoTask",
                                                     "TALISODetectionEventsSyncTask",
                                                     "MendrixMachinesMetadataSyncTask",
                                                     "AuditExportTask",
                                                     "WebhooksSyncTask",
                                                     "LogDatabaseDebugInfoCloudTask",
                                                     "LogDatabaseDebugInfoTask",
                                                     "StatementsStatisticsReportCloudTask",
                                                     "StatementsStatisticsReportTask",
                                                     "UpdateModuleEventsStatsTask",
                                                     "DiagnosticTaskDataPurgeTask",
                                                     "ExtendedIncidentRulesMatcherTask",
                                                     "IncidentAutoClosingTask",
                                                     "DbThrottling",
                                                     "UpdateModules"};

TEST_F(ApplicationTest, ThePeriodicSetHoldsTheTasksItsSettingsAskFor)
{
    struct Case
    {
        std::string name;
        std::string settings;
        bool console;
        std::vector<std::string> expected;
        // Settings of other sections, kept by the database.
        std::string policy = "";
    };
    // The remote syslog export needs a server identity besides the address and port.
    const std::string syslog =
        "RemoteSyslogServerAddress=127.0.0.1\nRemoteSyslogServerDataPort=" + std::to_string(freeLocalPort()) +
        "\nDatabaseId={6f1e1c1a-1111-4222-8333-944455556666}\n";
    // The first list is the base for the others. The cloud has neither the two measurements nor
    // ExtendedIncidentRulesMatcherTask, and it uses the Cloud variants of the debug info and
    // statistics tasks. AuditExportTask appears with a remote syslog or with a console, and the
    // TALISO tasks need the console.
    const std::vector<Case> cases = {
        {"on premises",
         "",
         false,
         {"CPUAndMemoryUsageMeasurmentTask", "NetworkLoadMeasurmentTask", "MemoryAllocationsReportTask", "DbPurgeTask",
          "DbPurgeProcessesTask", "DbOptimizeTablesTask", "DbSettingsDetectionTask", "DownloadModuleCleanerTask",
          "RepunetConnectivityTask", "DBCheckRequiredDiskSizeTask", "DBSizeMeasurmentTask", "WebhooksSyncTask",
          "LogDatabaseDebugInfoTask", "StatementsStatisticsReportTask", "UpdateModuleEventsStatsTask",
          "DiagnosticTaskDataPurgeTask", "ExtendedIncidentRulesMatcherTask", "IncidentAutoClosingTask",
          "UpdateModules"}},
        // The measurements of the process and the network are the premises' only.
        {"cloud",
         "Cloud=true\n",
         false,
         {"MemoryAllocationsReportTask", "DbPurgeTask", "DbPurgeProcessesTask", "DbOptimizeTablesTask",
          "DbSettingsDetectionTask", "DownloadModuleCleanerTask", "RepunetConnectivityTask",
          "DBCheckRequiredDiskSizeTask", "DBSizeMeasurmentTask", "WebhooksSyncTask", "LogDatabaseDebugInfoCloudTask",
          "StatementsStatisticsReportCloudTask", "UpdateModuleEventsStatsTask", "DiagnosticTaskDataPurgeTask",
          "IncidentAutoClosingTask", "UpdateModules"}},
        // The optimisation still looks for the purge and goes on without it.
        {"purge off, switches off",
         "DbSettingsCheck=false\nDBCheckRequiredDiskSize=false\nDBSizeMeasurmentTask=false\nLogDatabaseDebugInfo="
         "false\n"
         "WebhooksSyncTaskEnabled=false\n",
         false,
         {"CPUAndMemoryUsageMeasurmentTask", "NetworkLoadMeasurmentTask", "MemoryAllocationsReportTask",
          "DbOptimizeTablesTask", "DownloadModuleCleanerTask", "RepunetConnectivityTask",
          "StatementsStatisticsReportTask", "UpdateModuleEventsStatsTask", "DiagnosticTaskDataPurgeTask",
          "ExtendedIncidentRulesMatcherTask", "IncidentAutoClosingTask", "UpdateModules"},
         "Database.DBPurgeOff"},
        {"purge off in the older section, updater off",
         "[Updater]\nEnabled=false\n",
         false,
         {"CPUAndMemoryUsageMeasurmentTask", "NetworkLoadMeasurmentTask", "MemoryAllocationsReportTask",
          "DbOptimizeTablesTask", "DbSettingsDetectionTask", "DownloadModuleCleanerTask", "RepunetConnectivityTask",
          "DBCheckRequiredDiskSizeTask", "DBSizeMeasurmentTask", "WebhooksSyncTask", "LogDatabaseDebugInfoTask",
          "StatementsStatisticsReportTask", "UpdateModuleEventsStatsTask", "DiagnosticTaskDataPurgeTask",
          "ExtendedIncidentRulesMatcherTask", "IncidentAutoClosingTask"},
         "MySql.DBPurgeOff"},
        {"remote syslog",
         syslog + "Cloud=true\nLogDatabaseDebugInfo=false\n",
         false,
         {"MemoryAllocationsReportTask", "DbPurgeTask", "DbPurgeProcessesTask", "DbOptimizeTablesTask",
          "DbSettingsDetectionTask", "DownloadModuleCleanerTask", "RepunetConnectivityTask",
          "DBCheckRequiredDiskSizeTask", "DBSizeMeasurmentTask", "AuditExportTask", "WebhooksSyncTask",
          "StatementsStatisticsReportCloudTask", "UpdateModuleEventsStatsTask", "DiagnosticTaskDataPurgeTask",
          "IncidentAutoClosingTask", "UpdateModules"}},
        {"console with throttling",
         "PublicHostname=console.example\n[DatabaseThrottling]\nEnabled=true\n[StatementsStatistics]\nEnabled=true\n",
         true,
         {"CPUAndMemoryUsageMeasurmentTask",
          "NetworkLoadMeasurmentTask",
          "MemoryAllocationsReportTask",
          "TovraIncidentUpdatesTask",
          "DbPurgeTask",
          "DbPurgeProcessesTask",
          "DbOptimizeTablesTask",
          "DbSettingsDetectionTask",
          "DownloadModuleCleanerTask",
          "RepunetConnectivityTask",
          "DBCheckRequiredDiskSizeTask",
          "DBSizeMeasurmentTask",
          "TALISOExtendedUserInfoTask",
          "TALISOAdSynchronizationTask",
          "TALISOSubmittedFileInfoTask",
          "TALISODetectionEventsSyncTask",
          "MendrixMachinesMetadataSyncTask",
          "AuditExportTask",
          "WebhooksSyncTask",
          "LogDatabaseDebugInfoTask",
          "StatementsStatisticsReportTask",
          "UpdateModuleEventsStatsTask",
          "DiagnosticTaskDataPurgeTask",
          "ExtendedIncidentRulesMatcherTask",
          "IncidentAutoClosingTask",
          "DbThrottling",
          "UpdateModules"}},
        // Without the directory information update neither of its tasks exists; the console's own stay.
        {"console without directory information",
         "PublicHostname=console.example\nAdInfoUpdate=false\n",
         true,
         {"CPUAndMemoryUsageMeasurmentTask",
          "NetworkLoadMeasurmentTask",
          "MemoryAllocationsReportTask",
          "TovraIncidentUpdatesTask",
          "DbPurgeTask",
          "DbPurgeProcessesTask",
          "DbOptimizeTablesTask",
          "DbSettingsDetectionTask",
          "DownloadModuleCleanerTask",
          "RepunetConnectivityTask",
          "DBCheckRequiredDiskSizeTask",
          "DBSizeMeasurmentTask",
          "TALISOSubmittedFileInfoTask",
          "TALISODetectionEventsSyncTask",
          "MendrixMachinesMetadataSyncTask",
          "AuditExportTask",
          "WebhooksSyncTask",
          "LogDatabaseDebugInfoTask",
          "StatementsStatisticsReportTask",
          "UpdateModuleEventsStatsTask",
          "DiagnosticTaskDataPurgeTask",
          "ExtendedIncidentRulesMatcherTask",
          "IncidentAutoClosingTask",
          "UpdateModules"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeConnectorFactory factory;
        // The factory lives for one pass of the loop. The application and the objects are released
        // at the end of the pass, before it goes, and the next pass sets the pointer anew.
        applicationSeams.consoleConnectors = c.console ? &factory : nullptr;
        // The switch may stand under Database or under MySql. The pattern removes either, so one
        // case does not turn the purge off for the next.
        database.query("DELETE FROM policy_config WHERE name LIKE '%.DBPurgeOff'");
        if (!c.policy.empty())
            database.query("INSERT INTO policy_config (name, value) VALUES ('" + c.policy + "', 'true')");
        ASSERT_EQ(create(c.console ? consoleFlags(false, false, true) : service::ApplicationFlags{}, c.settings),
                  application::Ok);
        // The names are looked up in the order of kPeriodicTaskNames, so the expected lists have
        // to keep that order. A task that is not in that list goes unnoticed here.
        std::vector<std::string> present;
        for (const std::string& name : kPeriodicTaskNames)
            if (application->scheduler().findTask(name) != nullptr)
                present.push_back(name);
        EXPECT_EQ(present, c.expected);
        application.reset();
        objects.reset();
    }
}

TEST_F(ApplicationTest, TheRuleMatchersRunEveryFiveMinutesUnlessTheirPeriodIsSet)
{
    // 90s is taken as written. "soon" is not a period, and the default of five minutes stays in
    // force without failing the start.
    for (const auto& [settings, period] :
         {std::pair<std::string, utils::Ticks>{"", std::chrono::minutes(5)},
          std::pair<std::string, utils::Ticks>{"ExtendedIncidentRulesMatcherTaskPeriod=90s\n",
                                               std::chrono::seconds(90)},
          std::pair<std::string, utils::Ticks>{"ExtendedIncidentRulesMatcherTaskPeriod=soon\n",
                                               std::chrono::minutes(5)}})
    {
        SCOPED_TRACE(settings);
        ASSERT_EQ(create({}, settings), application::Ok);
        utils::PeriodicTask* task = application->scheduler().findTask("ExtendedIncidentRulesMatcherTask");
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->interval(), period);
        application.reset();
        objects.reset();
    }
}

TEST_F(ApplicationTest, TheAuditExportReadsItsIntervalAndBatchSizeAndSaysWhereSyslogGoes)
{
    struct Case
    {
        std::string settings;
        std::chrono::seconds interval;
        int batch;
    };
    const std::string syslog = "RemoteSyslogServerAddress=127.0.0.1\nRemoteSyslogServerDataPort=6514\n"
                               "DatabaseId=6f1e1c1a-1111-4222-8333-944455556666\n";
    // A bare number is read as minutes, so 5 gives five minutes, while 30s keeps its unit. Without
    // settings the export runs every minute with batches of 200.
    const std::vector<Case> cases = {
        {"", std::chrono::minutes(1), 200},
        {"TALISOAuditExportInterval=5\nTALISOAuditExportItemsLimit=7\n", std::chrono::minutes(5), 7},
        {"TALISOAuditExportInterval=30s\n", std::chrono::seconds(30), 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.settings);
        ASSERT_EQ(create({}, syslog + c.settings), application::Ok);
        // The scheduler returns the general task type; the cast gives access to the batch limit
        // and the destinations and gives null if another kind of task bears the name.
        auto* task = dynamic_cast<audit_log::AuditExportTask*>(application->scheduler().findTask("AuditExportTask"));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->interval(), std::chrono::duration_cast<utils::Ticks>(c.interval));
        EXPECT_EQ(task->batchLimit(), c.batch);
        ASSERT_EQ(task->destinations().size(), 1u);
        EXPECT_EQ(task->destinations()[0].name, "RemoteSyslogServer");
        // This is the name of the config row in which the export remembers the last record it sent
        // there. Each destination has its own row, as the next two tests show.
        EXPECT_EQ(task->destinations()[0].positionKey, "lastAuditExportIdRemoteSyslog");
        // Releases the application together with its scheduler, so task must not be used after
        // this line.
        const std::string logs = finishedLogs();
        EXPECT_NE(logs.find("RemoteSyslogWriter: Syslog will be written to remote server. Host 127.0.0.1, port 6514"),
                  std::string::npos)
            << logs;
    }
    // With neither a syslog server nor a console there is no destination, and the task is not
    // registered at all.
    ASSERT_EQ(create(), application::Ok);
    EXPECT_EQ(application->scheduler().findTask("AuditExportTask"), nullptr);
    const std::string logs = finishedLogs();
    EXPECT_NE(logs.find("RemoteSyslogWriter: No valid configuration provided, syslog will not be exported."),
              std::string::npos);
}

TEST_F(ApplicationTest, TheAuditRecordsOfTheDatabaseReachTheConfiguredSyslogServer)
{
    // The listener has to be open before create(), since the export may connect as soon as the
    // task is registered. No start() follows: the scheduler is already at work after the
    // initialisation.
    vqtest::TcpLineListener syslogServer;
    database.query("INSERT INTO action_history (object_id, object_type, operation, status, time) VALUES "
                   "(1, 9, 40, 0, UTC_TIMESTAMP()), (2, 9, 41, 0, UTC_TIMESTAMP())");
    // Kept as the query printed it, with the newline, so that it can be compared directly with the
    // stored position below.
    const std::string last = database.query("SELECT MAX(id) FROM action_history");
    ASSERT_EQ(create({}, "RemoteSyslogServerAddress=127.0.0.1\nRemoteSyslogServerDataPort=" +
                             std::to_string(syslogServer.port()) +
                             "\nDatabaseId=6f1e1c1a-1111-4222-8333-944455556666\n"),
              application::Ok);
    // The task's first run is due at once.
    const std::vector<std::string> lines = syslogServer.linesAfter(1);
    ASSERT_EQ(lines.size(), 2u);
    // The records arrive in the order of their ids: operation 40 is written as Login_attempt and
    // operation 41 as Logout.
    EXPECT_NE(lines[0].find("|Login_attempt|"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("|Logout|"), std::string::npos) << lines[1];
    EXPECT_NE(lines[0].find(" 6f1e1c1a-1111-4222-8333-944455556666 "), std::string::npos) << lines[0];
    // The position is read only after the application has gone, when no run can still be about to
    // store it.
    application.reset();
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'lastAuditExportIdRemoteSyslog'"), last);
    // The console's position is untouched without a console.
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'lastAuditExportId'"), "0\n");
}

TEST_F(ApplicationTest, TheAuditRecordsGoToTheConsoleWhenThereIsOne)
{
    FakeConnectorFactory factory;
    applicationSeams.consoleConnectors = &factory;
    database.query("INSERT INTO action_history (object_id, object_type, operation, status, time) VALUES "
                   "(1, 9, 40, 0, UTC_TIMESTAMP()), (2, 5, 1, 0, UTC_TIMESTAMP())");
    const std::string last = database.query("SELECT MAX(id) FROM action_history");
    ASSERT_EQ(create(consoleFlags(false, false, true), "PublicHostname=console.example\n"), application::Ok);
    auto* task = dynamic_cast<audit_log::AuditExportTask*>(application->scheduler().findTask("AuditExportTask"));
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->destinations().size(), 1u);
    EXPECT_EQ(task->destinations()[0].name, "KorvanOrvel");
    // The first run is due at once; the scheduler waits for a run in progress when the application goes.
    {
        std::unique_lock lock(factory.console->mutex);
        // The predicate also covers a batch that arrived before the wait began. The result of the
        // wait is not looked at: after a time-out the comparison of audits below fails and shows
        // what did arrive.
        factory.console->auditsPublished.wait_for(lock, std::chrono::seconds(20),
                                                  [&] { return factory.console->audits.size() >= 2; });
    }
    application.reset();
    // The console gets action numbers of its own: type 9 with operation 40 arrives as 1, and type
    // 5 with operation 1 arrives as 3. With the scheduler gone the list can be read without the
    // lock.
    EXPECT_EQ(factory.console->audits, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'lastAuditExportId'"), last);
}

}  // namespace
