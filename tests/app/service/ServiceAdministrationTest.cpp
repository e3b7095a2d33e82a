/*
 * Runs the service administration against a shell script in a temporary directory instead of the
 * real systemctl, so no service of the machine is touched. A test lists the states the script
 * shall report or the command that shall fail, calls the administration, and then checks what it
 * left behind. That evidence is the printed text, the syslog entries, the unit files, the script's
 * log of calls and the recorded waits. Waits are only noted, not slept, so the long ones cost no
 * time.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/service/ServiceAdministration.h"
#include "platform/ServiceControl.h"
#include "platform/Syslog.h"
#include "support/FileText.h"

namespace
{

namespace fs = std::filesystem;

// Keeps each entry as "ident: text", oldest first, and drops the severity, so a test compares
// plain strings.
class RecordingSyslog : public platform::ISyslog
{
public:
    void write(const std::string& ident, Severity, const std::string& text) override
    {
        entries.push_back(ident + ": " + text);
    }
    std::vector<std::string> entries;
};

using vqtest::readFile;

// A stand-in for systemctl: it records its arguments and answers "show" with the states listed in a file, one per
// call (the last one repeats).
class AdministrationTest : public ::testing::Test
{
protected:
    AdministrationTest()
    {
        // mkdtemp writes the unique name over the six X characters, so it needs a buffer it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "vq-admin-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        m_systemctl = m_dir / "systemctl";
        std::ofstream script(m_systemctl);
        // Each call adds one line to "calls". For "show", the first line of "states" is the answer
        // and is removed while others follow: "activating\nactive\n" answers activating once and
        // active from then on. Without that file the answer is inactive. Other commands exit with
        // 3 if a file "fail-" plus their name exists; "show" returns before that test.
        script << "#!/bin/sh\n"
                  "dir=$(dirname \"$0\")\n"
                  "echo \"$*\" >> \"$dir/calls\"\n"
                  "if [ \"$1\" = show ]; then\n"
                  "  states=\"$dir/states\"\n"
                  "  [ -f \"$states\" ] || { echo inactive; exit 0; }\n"
                  "  head -n 1 \"$states\"\n"
                  "  if [ $(wc -l < \"$states\") -gt 1 ]; then tail -n +2 \"$states\" > \"$states.next\"; mv "
                  "\"$states.next\" \"$states\"; fi\n"
                  "  exit 0\n"
                  "fi\n"
                  "[ -f \"$dir/fail-$1\" ] && exit 3\n"
                  "exit 0\n";
        // The script must be complete and closed before it runs: Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        ::chmod(m_systemctl.c_str(), 0755);
        m_out = std::tmpfile();
    }
    ~AdministrationTest() override
    {
        std::fclose(m_out);
        std::error_code ec;
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        fs::remove_all(m_dir, ec);
    }

    // Every object made here works on the same directory, output and syslog. Messages and reported
    // errors share one stream, so tests can check them in the order they were written.
    service::ServiceAdministration administration()
    {
        platform::ServiceManagerSettings settings;
        settings.unitDirectory = m_dir / "units";
        settings.systemctl = m_systemctl.string();
        return service::ServiceAdministration(platform::ServiceManager(settings),
                                              service::ServiceErrorReporter(m_out, &syslog), "/opt/vq/bin/VqServer",
                                              m_out, [this](std::chrono::milliseconds d) { sleeps.push_back(d); });
    }
    // Replaces all states still waiting. Every line needs its newline, because the script counts
    // newlines to decide whether another state follows. The temporary stream closes at the end of
    // the statement, so the file is complete before the next call.
    void setStates(const std::string& lines) { std::ofstream(m_dir / "states") << lines; }
    // The file's existence is enough; its name must match the first argument, as in "fail-enable".
    void failCommand(const std::string& command) { std::ofstream(m_dir / ("fail-" + command)) << ""; }
    std::string calls() { return readFile(m_dir / "calls"); }
    // Returns everything printed since the test began, so a search also finds messages of earlier
    // steps. Reading up to the end leaves the stream where further output is appended.
    std::string output()
    {
        std::fflush(m_out);
        std::rewind(m_out);
        std::string text;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, m_out))
            text.append(buffer, n);
        return text;
    }
    fs::path unitFile(const std::string& name) { return m_dir / "units" / (name + ".service"); }

    fs::path m_dir;
    fs::path m_systemctl;
    std::FILE* m_out = nullptr;
    RecordingSyslog syslog;
    std::vector<std::chrono::milliseconds> sleeps;
};

TEST_F(AdministrationTest, InstallWritesAnEnabledNotifyUnitThatRunsTheProgram)
{
    auto admin = administration();
    ASSERT_TRUE(admin.installService("VqServerSvc"));
    std::string unit = readFile(unitFile("VqServerSvc"));
    for (const char* line : {"Description=Korvan VQ Server\n", "Type=notify\n", "ExecStart=\"/opt/vq/bin/VqServer\"\n",
                             "Restart=on-failure\n", "RestartSec=60000ms\n", "WantedBy=multi-user.target\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line << unit;
    // The reload has to come first, so that systemd knows the new unit when it is enabled.
    EXPECT_NE(calls().find("daemon-reload\nenable VqServerSvc.service\n"), std::string::npos) << calls();
    EXPECT_NE(output().find("Service \"VqServerSvc\" installed successfully.\n"), std::string::npos);

    // A second install leaves the first unit as it is.
    EXPECT_FALSE(admin.installService("VqServerSvc"));
    EXPECT_NE(output().find("CreateService has failed. The specified service already exists (1073)"), std::string::npos)
        << output();
    EXPECT_EQ(syslog.entries.back(),
              "VqServerSvc: CreateService has failed. The specified service already exists (1073)");
}

TEST_F(AdministrationTest, NamesThatAreNotUnitNamesNeverBecomePaths)
{
    auto admin = administration();
    for (const char* name : {"../evil", "a b", "x;rm -rf", "", "-opt"})
    {
        // Both ways in must refuse the name, as each would use it in a file name.
        EXPECT_FALSE(admin.installService(name)) << name;
        EXPECT_FALSE(admin.scheduleServiceInstall(name)) << name;
    }
    // Joined to the unit directory, "../evil" would end up exactly here, one level above it.
    EXPECT_FALSE(fs::exists(m_dir / "evil.service"));
    // The directory was not even created, so the names were refused before anything was written.
    EXPECT_FALSE(fs::exists(m_dir / "units"));
}

TEST_F(AdministrationTest, StartFollowsTheStateUntilItLeavesStartPending)
{
    struct Case
    {
        std::string states;
        bool ok;
        std::string line;
        // Counts the waits between two looks at the state: activating, activating, active takes
        // two, and a first answer of deactivating takes none.
        std::size_t polls;
    };
    const Case cases[] = {
        {"activating\nactivating\nactive\n", true, "Service \"S\" started successfully.\r\n", 2},
        {"activating\nfailed\n", false, "Service \"S\" did not start successfully: it is stopped.\r\n", 1},
        {"deactivating\n", false, "Service \"S\" did not start successfully: it is stopping.\r\n", 0},
    };
    auto admin = administration();
    // Installing comes before the states are set, so it cannot use any of them up.
    ASSERT_TRUE(admin.installService("S"));
    for (const Case& c : cases)
    {
        setStates(c.states);
        sleeps.clear();
        EXPECT_EQ(admin.startService("S"), c.ok) << c.states;
        EXPECT_NE(output().find("Service start pending...\n" + c.line), std::string::npos) << output();
        EXPECT_EQ(sleeps.size(), c.polls);
    }
    // With --no-block systemctl returns before the service is up, which is why the state has to be
    // polled.
    EXPECT_NE(calls().find("start --no-block S.service\n"), std::string::npos);
}

TEST_F(AdministrationTest, StopAndUninstall)
{
    auto admin = administration();
    EXPECT_FALSE(admin.stopService("S"));
    EXPECT_NE(
        output().find("OpenService has failed. The specified service does not exist as an installed service (1060)"),
        std::string::npos)
        << output();

    ASSERT_TRUE(admin.installService("S"));
    // No states are set yet, so the script answers inactive; stopping a service that is not
    // running counts as success.
    EXPECT_TRUE(admin.stopService("S"));
    EXPECT_NE(output().find("Stopping service...\nService \"S\" is not running\n"), std::string::npos) << output();

    setStates("active\ndeactivating\ndeactivating\ninactive\n");
    EXPECT_TRUE(admin.stopService("S"));
    EXPECT_NE(output().find("The service did not stop in a timely fashion. Waiting before the next attempt."),
              std::string::npos);
    EXPECT_NE(output().find("Service \"S\" successfully stopped.\n"), std::string::npos) << output();

    // The states are set anew because the last one, inactive, would repeat and leave uninstall
    // nothing to stop.
    setStates("active\nactive\ndeactivating\ninactive\n");
    EXPECT_TRUE(admin.uninstallService("S"));
    EXPECT_NE(output().find("Service currently active. Stopping service...\nService \"S\" successfully removed.\n"),
              std::string::npos)
        << output();
    EXPECT_FALSE(fs::exists(unitFile("S")));
    EXPECT_NE(calls().find("disable S.service\ndaemon-reload\n"), std::string::npos) << calls();
}

TEST_F(AdministrationTest, SystemctlFailuresAreReportedWithItsStatus)
{
    auto admin = administration();
    // Only enabling fails, after the unit has been written, so the installation has something to
    // take back. The 3 in the message is the script's exit status.
    failCommand("enable");
    EXPECT_FALSE(admin.installService("S"));
    EXPECT_NE(output().find("CreateService has failed. systemctl failed with exit status 3"), std::string::npos)
        << output();
    // A unit that could not be enabled is not left behind.
    EXPECT_FALSE(fs::exists(unitFile("S")));
}

TEST_F(AdministrationTest, InstallOrScheduleSchedulesAfterThreeAttemptsAtAServiceStillGoingAway)
{
    // A single line repeats, so every attempt finds the service still stopping.
    setStates("deactivating\n");
    auto admin = administration();
    EXPECT_TRUE(admin.installOrScheduleService("S"));
    // Three attempts have two waits of ten seconds between them and none after the last.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::seconds(10), std::chrono::seconds(10)}));
    fs::path marker = m_dir / "units" / ".vqserver-scheduled" / "S";
    // The marker holds the whole command line to run later, and its file name is the service's
    // name.
    EXPECT_EQ(readFile(marker), "\"/opt/vq/bin/VqServer\" --install --start --name S\n");

    // At the next start the installation runs and the marker goes.
    setStates("active\n");
    admin.honourScheduledInstalls();
    EXPECT_TRUE(fs::exists(unitFile("S")));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_NE(output().find("Service \"S\" started successfully."), std::string::npos) << output();
}

}  // namespace
