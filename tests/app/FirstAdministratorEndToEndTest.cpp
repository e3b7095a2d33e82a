// The default set-up's first administrator: made by the same shell functions scripts/run calls, it logs in to
// the real server through the public API, with the very curl line the run prints, and to the web console.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

// Runs the user set-up functions of scripts/lib/users.sh in bash and checks that what they write
// lets people log in to a started server. Each test first makes its users in a run-data folder,
// then turns them into settings with users_environment and hands those to startServer, so users
// must exist before the server starts. After that it runs the curl line from users_login_command
// and reads the status from the dumped headers. The fixture owns the folder, database,
// certificates and ports that the server process uses. Paths enter commands in single quotes and
// must not contain one.
std::string shellQuoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Runs a command of the run set-up's user functions in bash; its standard output.
std::string usersCommand(const std::string& command)
{
    // The command sits inside double quotes, so its single-quoted paths reach bash unchanged, but
    // it must not hold double quotes of its own. The && runs it only if users.sh could be sourced.
    return servertest::shell("bash -c \". '" + std::string(VQ_SOURCE_DIR) + "/scripts/lib/users.sh' && " + command +
                             "\"");
}

// A path that cannot be read gives 0, which matches none of the expected modes, so a missing file
// fails the check.
unsigned fileModeOf(const std::filesystem::path& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    // The mask drops the file type: a regular file's 0100600 becomes 0600.
    return status.st_mode & 07777;
}

// The status code of curl's header dump ("HTTP/1.0 200 OK" gives 200); 0 without one.
int dumpedStatus(const std::string& answer)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (answer.rfind("HTTP/", 0) != 0)
        return 0;
    const auto space = answer.find(' ');
    // In "HTTP/1.0 200 OK" the space is at index 8, and atoi reads from index 9 up to the next
    // non-digit, giving 200.
    return space == std::string::npos ? 0 : std::atoi(answer.c_str() + space + 1);
}

std::vector<std::string> nonEmptyLinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The server is a pointer because its users are known only after the test has run the set-up
// commands. It stays null until startServer.
class FirstAdministratorTest : public ::testing::Test
{
protected:
    // Works because dir is declared before certificates, so the folder exists when its path is
    // used here.
    FirstAdministratorTest() : certificates(dir.path() / "certificates") {}

    // Runs before the members are destroyed, so the server has stopped before its database and
    // folder go. It also covers tests that leave early through a failed ASSERT.
    ~FirstAdministratorTest() override
    {
        if (server)
        {
            server->signal(SIGTERM);
            server->finish();
        }
    }

    // Takes the lines of users_environment as they are. ASSERT_TRUE needs a void function, and a
    // failure returns from this helper only.
    void startServer(const std::vector<std::string>& users)
    {
        std::vector<std::string> environment = servertest::serverEnvironment({.folder = dir.path(),
                                                                              .certificate = certificates.serverPkcs12,
                                                                              .secureWebPort = consolePort,
                                                                              .agentsPort = agentsPort},
                                                                             data.database());
        environment.insert(environment.end(), users.begin(), users.end());
        server = std::make_unique<servertest::ServerProcess>(std::vector<std::string>{"--wait", "900", "--mockCloud"},
                                                             environment, dir.path() / "server.log");
        ASSERT_TRUE(server->waitForOutput("Data server has started")) << server->output();
    }

    std::string consoleUrl() const { return "https://127.0.0.1:" + std::to_string(consolePort); }

    vqtest::TempDir dir;
    vqtest::ShippedDataAccess data{"first_admin"};
    httptest::TestCertificates certificates;
    std::uint16_t consolePort = vqtest::freeLocalPort();
    std::uint16_t agentsPort = vqtest::freeLocalPort();
    std::unique_ptr<servertest::ServerProcess> server;
};

TEST_F(FirstAdministratorTest, TheRunsAdministratorLogsInWithThePasswordFromItsFile)
{
    const auto runData = dir.path() / "run-data";
    const auto passwordFile = runData / "secrets" / "admin-password";
    const auto usersFile = runData / "users.ini";

    // The function prints "made" only when it creates the administrator; the repeat further down
    // must print nothing.
    EXPECT_EQ(usersCommand("users_ensure_first_administrator " + shellQuoted(runData)), "made\n");
    EXPECT_EQ(fileModeOf(passwordFile), 0600u);
    EXPECT_EQ(fileModeOf(runData / "secrets"), 0700u);
    EXPECT_EQ(fileModeOf(usersFile), 0600u);
    const std::string password = vqtest::readFile(passwordFile);
    // That is 20 characters and a line end. It is an ASSERT because the steps below cut the last
    // character off.
    ASSERT_GE(password.size(), 21u) << "a random password and its line end";
    const std::string users = vqtest::readFile(usersFile);
    // The line end is removed before the search; with it, a password followed by other text on its
    // line would go unfound.
    EXPECT_EQ(users.find(password.substr(0, password.size() - 1)), std::string::npos)
        << "only the password's digest is kept with the users";

    // The second start: the same one user with the same password.
    EXPECT_EQ(usersCommand("users_ensure_first_administrator " + shellQuoted(runData)), "");
    EXPECT_EQ(vqtest::readFile(passwordFile), password);
    EXPECT_EQ(vqtest::readFile(usersFile), users);
    const auto environment = nonEmptyLinesOf(usersCommand("users_environment " + shellQuoted(runData)));
    ASSERT_EQ(environment.size(), 1u);
    EXPECT_EQ(environment[0].rfind("VQ_MockUsers_admin=pbkdf2-sha256$", 0), 0u) << environment[0];

    startServer(environment);

    // The line the run prints, run as a newcomer pastes it.
    const std::string login =
        usersCommand("users_login_command admin " + shellQuoted(passwordFile) + " " + shellQuoted(consoleUrl()));
    // Two steps: usersCommand only produced the text of the curl line, and this runs it.
    const std::string answer = servertest::shell(login);
    EXPECT_EQ(dumpedStatus(answer), 200) << login << "\n" << answer;
    EXPECT_NE(answer.find("X-Security-Token: "), std::string::npos) << answer;

    // The same line with another password is refused.
    const auto wrongFile = dir.path() / "wrong-password";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // curl reads it.
    std::ofstream(wrongFile) << "not-" << password;
    const std::string refused = servertest::shell(
        usersCommand("users_login_command admin " + shellQuoted(wrongFile) + " " + shellQuoted(consoleUrl())));
    EXPECT_EQ(dumpedStatus(refused), 401) << refused;
    EXPECT_EQ(refused.find("X-Security-Token: "), std::string::npos) << refused;

    // The web console's login takes the same name and password; its front-end files are not served.
    const std::string console = servertest::shell(
        "curl -ks -D - -o /dev/null -X POST " + consoleUrl() +
        "/FRONTEND/LOGIN -H 'Content-Type: application/json' --data '{\"username\": \"admin\", \"password\": \"" +
        password.substr(0, password.size() - 1) + "\"}'");
    // curl wrote the headers to standard output and the body to /dev/null, so the answer starts
    // with the status line.
    EXPECT_EQ(dumpedStatus(console), 200) << console;
    EXPECT_NE(console.find("X-Security-Token: "), std::string::npos) << console;
    EXPECT_EQ(servertest::shell("curl -ks -o /dev/null -w '%{http_code}' " + consoleUrl() + "/"), "404");
}

// Further users join the same file with passwords of their own; a name already there is refused and changes
// nothing.
TEST_F(FirstAdministratorTest, MoreUsersKeepTheAdministrator)
{
    const auto runData = dir.path() / "run-data";
    ASSERT_EQ(usersCommand("users_ensure_first_administrator " + shellQuoted(runData)), "made\n");
    // Kept to show that the three refusals below leave the file byte for byte the same.
    const std::string before = vqtest::readFile(runData / "users.ini");
    // The fallback echo turns a failing exit status into output that can be compared. The set-up
    // above has already shown that users.sh can be sourced, so "refused" comes from users_add
    // itself.
    EXPECT_EQ(usersCommand("users_add " + shellQuoted(runData) + " admin admin 2>/dev/null || echo refused"),
              "refused\n");
    EXPECT_EQ(usersCommand("users_add " + shellQuoted(runData) + " 'a b' 2>/dev/null || echo refused"), "refused\n");
    EXPECT_EQ(usersCommand("users_add " + shellQuoted(runData) + " ann@example.com owner 2>/dev/null || echo refused"),
              "refused\n")
        << "roles are admin, regular, read_only";
    EXPECT_EQ(vqtest::readFile(runData / "users.ini"), before);

    // The exact comparison also requires users_add to print nothing on standard output.
    EXPECT_EQ(usersCommand("users_add " + shellQuoted(runData) + " ann@example.com read_only && echo added"),
              "added\n");
    EXPECT_EQ(fileModeOf(runData / "secrets" / "ann@example.com-password"), 0600u);
    const auto environment = nonEmptyLinesOf(usersCommand("users_environment " + shellQuoted(runData)));
    ASSERT_EQ(environment.size(), 2u);
    EXPECT_EQ(environment[1].rfind("VQ_MockUsers_ann.at.example.com=pbkdf2-sha256$", 0), 0u) << environment[1];
    EXPECT_NE(environment[1].find(", read_only"), std::string::npos) << environment[1];

    startServer(environment);
    const std::string answer = servertest::shell(
        usersCommand("users_login_command ann@example.com " +
                     shellQuoted(runData / "secrets" / "ann@example.com-password") + " " + shellQuoted(consoleUrl())));
    EXPECT_EQ(dumpedStatus(answer), 200) << answer;
}

}  // namespace
