#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "platform/sysinfo/SystemInfoReporter.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

namespace machine_data
{
namespace
{

std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return output;
}

// A child process that either spins or sleeps until it is killed.
class ChildProcess
{
public:
    explicit ChildProcess(bool busy)
    {
        m_pid = ::fork();
        if (m_pid == 0)
        {
            if (busy)
            {
                volatile unsigned long long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            for (;;)
                ::pause();
        }
    }
    ~ChildProcess()
    {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    std::uint32_t pid() const { return static_cast<std::uint32_t>(m_pid); }

    // Blocks until the child sleeps in pause(), after which its memory stays as it is.
    void awaitAsleep() const
    {
        vqtest::eventually([this] {
            std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
        });
    }

private:
    pid_t m_pid;
};

TEST(SystemInfoReporterTest, ListedNames)
{
    struct Case
    {
        const char* name;
        const char* listed;
    };
    const Case cases[] = {
        {"a.exe", "a"}, {"NAME.EXE", "NAME.EXE"}, {".exe", ""},
        {"exe", "exe"}, {"VqServer", "VqServer"}, {"x.exe.exe", "x.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemInfoReporter::listedName(c.name), c.listed) << c.name;
}

TEST(SystemInfoReporterTest, ListsRunningProcessesByExecutableName)
{
    SystemInfoReporter reporter;
    ChildProcess child(false);
    const auto processes = reporter.getRunningProcesses();
    ASSERT_TRUE(processes);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    ASSERT_TRUE(processes->count(static_cast<std::uint32_t>(::getpid())));
    EXPECT_EQ(processes->at(static_cast<std::uint32_t>(::getpid())), self);
    ASSERT_TRUE(processes->count(child.pid()));
    EXPECT_EQ(processes->at(child.pid()), self);
    EXPECT_FALSE(SystemInfoReporter("/nonexistent-proc").getRunningProcesses());
}

TEST(SystemInfoReporterTest, CpuUsageOverTheIntervalBetweenTwoCalls)
{
    SystemInfoReporter reporter;
    ChildProcess busy(true);
    ChildProcess idle(false);
    EXPECT_FALSE(reporter.getProcessCpuUsage(busy.pid()));
    EXPECT_FALSE(reporter.getProcessCpuUsage(idle.pid()));
    // A measuring window: the kernel counts CPU time in clock ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto busyUsage = reporter.getProcessCpuUsage(busy.pid());
    const auto idleUsage = reporter.getProcessCpuUsage(idle.pid());
    ASSERT_TRUE(busyUsage);
    ASSERT_TRUE(idleUsage);
    EXPECT_GT(*busyUsage, 10.0);
    EXPECT_LE(*busyUsage, 110.0);
    EXPECT_LT(*idleUsage, 5.0);
    EXPECT_FALSE(reporter.getProcessCpuUsage(0xFFFFFFF0u));
}

TEST(SystemInfoReporterTest, AReusedProcessIdStartsOver)
{
    vqtest::TempDir proc;
    std::filesystem::create_directories(proc / "42");
    auto writeStat = [&](long long cpu, long long start) {
        std::ofstream(proc / "42" / "stat")
            << "42 (odd) name) S 1 1 1 0 -1 0 0 0 0 0 " << cpu << " 0 0 0 20 0 1 0 " << start << " 1000 10\n";
    };
    SystemInfoReporter reporter(proc.path());
    writeStat(100, 5000);
    EXPECT_FALSE(reporter.getProcessCpuUsage(42));
    writeStat(150, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(reporter.getProcessCpuUsage(42));
    // Another process under the same id: no value, but the new process is sampled.
    writeStat(10, 9000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(reporter.getProcessCpuUsage(42));
    writeStat(10, 9000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto usage = reporter.getProcessCpuUsage(42);
    ASSERT_TRUE(usage);
    EXPECT_EQ(*usage, 0.0);
}

TEST(SystemInfoReporterTest, MemoryAgreesWithPs)
{
    SystemInfoReporter reporter;
    ChildProcess idle(false);
    idle.awaitAsleep();
    const auto bytes = reporter.getProcessMemoryUsage(idle.pid());
    ASSERT_TRUE(bytes);
    const std::uint64_t psKiB = std::stoull(commandOutput("ps -o rss= -p " + std::to_string(idle.pid())));
    EXPECT_EQ(*bytes, psKiB * 1024);
    EXPECT_FALSE(reporter.getProcessMemoryUsage(0xFFFFFFF0u));
    EXPECT_NE(reporter.getLastSystemError().message, "");
}

TEST(SystemInfoReporterTest, ProcessorAndInstalledMemory)
{
    SystemInfoReporter reporter;
    const CpuInfo info = reporter.getCpuInfo();
    const std::string cores = commandOutput("lscpu -b -p=CORE,SOCKET | grep -v '^#' | sort -u | wc -l");
    ASSERT_TRUE(info.physicalCores);
    EXPECT_EQ(std::to_string(*info.physicalCores), cores);
    const std::string vendor = commandOutput("grep -m1 '^vendor_id' /proc/cpuinfo | sed 's/^[^:]*: *//'");
    const std::string model = commandOutput("grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//'");
    EXPECT_EQ(info.name, vendor + model);

    const auto memory = reporter.getInstalledMemory();
    ASSERT_TRUE(memory);
    const std::string meminfo = commandOutput("awk '/^MemTotal/ {print int($2 / 1024)}' /proc/meminfo");
    EXPECT_EQ(std::to_string(*memory), meminfo);
}

}  // namespace
}  // namespace machine_data
