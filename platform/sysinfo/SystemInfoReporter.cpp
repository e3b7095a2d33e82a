/*
 * Reads process names, CPU time, memory use and processor data from text files below a proc root
 * and a sys root, and takes the tick rate and the installed memory from sysconf. Process queries
 * that fail return an empty optional and leave a code in errno, so getLastSystemError has to be
 * called before another library call overwrites it. CPU usage is the difference between two calls:
 * the object keeps the last sample for each process id in m_samples, and a caller must ask the
 * same instance repeatedly.
 */
#include "platform/sysinfo/SystemInfoReporter.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace machine_data
{

namespace
{

// An empty text counts as no number, so callers never hand std::stoull an empty string.
bool allDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string firstLine(const std::filesystem::path& path)
{
    // A file that is missing or unreadable makes getline fail and leaves the line empty; callers
    // treat the empty text as "not there".
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The value of "key<blanks>: value" lines of /proc/cpuinfo, /proc/PID/status and the like.
std::string fieldValue(const std::string& line)
{
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    const auto start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
}

std::string fieldName(const std::string& line)
{
    const auto colon = line.find(':');
    // Without a colon the position is npos, and substr then yields the whole line. Blanks before
    // the colon are cut below, so "model name\t: X" gives "model name".
    std::string name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.pop_back();
    return name;
}

struct StatTimes
{
    std::int64_t user = 0;
    std::int64_t system = 0;
    std::int64_t start = 0;
};

// /proc/PID/stat: the name in parentheses may hold blanks and parentheses, so fields count from the last ')'.
std::optional<StatTimes> readStat(const std::filesystem::path& path)
{
    const std::string line = firstLine(path);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    StatTimes times;
    // Field 3 (state) is the first after the name; utime is 14, stime 15, starttime 22.
    for (int number = 3; number <= 22 && fields >> field; ++number)
    {
        try
        {
            if (number == 14)
                times.user = std::stoll(field);
            else if (number == 15)
                times.system = std::stoll(field);
            else if (number == 22)
            {
                // The start time is the last field needed, and success is reported only here: a
                // line that ends before field 22 falls out of the loop and gives nothing.
                times.start = std::stoll(field);
                return times;
            }
        }
        catch (const std::exception&)
        {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Steady time in 100-ns units, the unit that CPU times are converted to, so one second is
// 10,000,000.
std::int64_t monotonicTicks()
{
    // The platform layer sits below the time source (common/): it reads the steady clock itself.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

}  // namespace

SystemInfoReporter::SystemInfoReporter(std::filesystem::path procRoot, std::filesystem::path sysRoot)
    : m_procRoot(std::move(procRoot)), m_sysRoot(std::move(sysRoot))
{
}

std::string SystemInfoReporter::listedName(std::string name)
{
    // The length test comes first because size() - 4 would wrap around for shorter names.
    // "tool.exe" becomes "tool", while "tool.EXE" stays as it is.
    if (name.size() > 3 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

std::optional<std::map<std::uint32_t, std::string>> SystemInfoReporter::getRunningProcesses()
{
    std::error_code error;
    std::filesystem::directory_iterator entries(m_procRoot, error);
    if (error)
    {
        errno = error.value();
        return std::nullopt;
    }
    std::map<std::uint32_t, std::string> processes;
    for (const auto& entry : entries)
    {
        const std::string id = entry.path().filename().string();
        // Entries that are not process ids are skipped. The limit of ten digits, the length of
        // 4294967295, also keeps std::stoull from overflowing and throwing.
        if (!allDigits(id) || id.size() > 10)
            continue;
        const unsigned long long number = std::stoull(id);
        // Ten digits can still exceed 32 bits, for example 9999999999, and the cast below would
        // truncate them to a different id.
        if (number > 0xFFFFFFFFull)
            continue;
        // The executable's file name; the kernel's short name (at most 15 bytes) when the link is not readable.
        std::string name;
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (!linkError)
        {
            name = exe.filename().string();
            // A replaced executable is shown as "name (deleted)".
            const std::string deleted = " (deleted)";
            if (name.size() > deleted.size() &&
                name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
                name.resize(name.size() - deleted.size());
        }
        else
        {
            name = firstLine(entry.path() / "comm");
        }
        if (name.empty())
            continue;  // gone while we looked
        processes.emplace(static_cast<std::uint32_t>(number), listedName(std::move(name)));
    }
    return processes;
}

std::optional<double> SystemInfoReporter::getProcessCpuUsage(std::uint32_t processId)
{
    const auto times = readStat(m_procRoot / std::to_string(processId) / "stat");
    if (!times)
    {
        // Set by hand, whatever made the read fail, so that getLastSystemError has a code to
        // report.
        errno = ESRCH;
        return std::nullopt;
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    // Converts clock ticks to 100-ns units. At 100 ticks a second one tick is 100,000 units, so
    // 150 ticks become 15,000,000, which is 1.5 seconds.
    const std::int64_t cpuTime =
        (times->user + times->system) * (10'000'000 / (ticksPerSecond > 0 ? ticksPerSecond : 100));
    const std::int64_t now = monotonicTicks();

    std::optional<double> usage;
    auto found = m_samples.find(processId);
    // The start time must match because the system reuses process ids, and a sample of an earlier
    // process would give a meaningless difference. Equal sample times would divide by zero. The
    // result is not divided by the number of processors: 5,000,000 units of CPU time within
    // 10,000,000 units of clock time give 50, and two busy threads can reach 200.
    if (found != m_samples.end() && found->second.creationTime == times->start && found->second.sampleTime != now)
        usage = static_cast<double>(cpuTime - found->second.cpuTime) * 100.0 /
                static_cast<double>(now - found->second.sampleTime);
    // Stored even when no usage could be computed; the first call for a process returns nothing
    // but prepares the next one.
    m_samples[processId] = {times->start, cpuTime, now};
    return usage;
}

std::optional<std::uint64_t> SystemInfoReporter::getProcessMemoryUsage(std::uint32_t processId)
{
    std::ifstream in(m_procRoot / std::to_string(processId) / "status");
    if (!in)
    {
        errno = ESRCH;
        return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line))
        if (fieldName(line) == "VmRSS")
        {
            try
            {
                // std::stoull stops at the blank before "kB", so "1234 kB" gives 1234 * 1024 =
                // 1263616 bytes. A value without digits throws and ends in the ENODATA answer
                // below.
                return static_cast<std::uint64_t>(std::stoull(fieldValue(line))) * 1024;  // "NNN kB"
            }
            catch (const std::exception&)
            {
                break;
            }
        }
    // Kernel threads and zombies have no resident set.
    errno = ENODATA;
    return std::nullopt;
}

CpuInfo SystemInfoReporter::getCpuInfo()
{
    CpuInfo info;
    std::ifstream in(m_procRoot / "cpuinfo");
    std::string line;
    std::string vendor;
    std::string model;
    // Stops at the first blank line, which ends the block of the first processor; the later blocks
    // are not read.
    while (std::getline(in, line) && !line.empty())
    {
        const std::string name = fieldName(line);
        if (name == "vendor_id" && vendor.empty())
            vendor = fieldValue(line);
        else if (name == "model name" && model.empty())
            model = fieldValue(line);
    }
    info.name = vendor + model;

    // A physical core is a distinct (package, core) pair of the processors' topology.
    std::set<std::pair<std::string, std::string>> cores;
    std::error_code error;
    // With the error code overload a missing directory gives an empty range instead of an
    // exception, and physicalCores keeps its default.
    for (const auto& entry : std::filesystem::directory_iterator(m_sysRoot / "devices/system/cpu", error))
    {
        const std::string cpu = entry.path().filename().string();
        // Accepts "cpu0" but not neighbours such as "cpufreq" or "cpuidle", whose rest is not a
        // number.
        if (cpu.size() < 4 || cpu.compare(0, 3, "cpu") != 0 || !allDigits(cpu.substr(3)))
            continue;
        const std::string package = firstLine(entry.path() / "topology/physical_package_id");
        const std::string core = firstLine(entry.path() / "topology/core_id");
        if (!core.empty())
            cores.emplace(package, core);
    }
    if (!cores.empty())
        info.physicalCores = static_cast<std::uint32_t>(cores.size());
    return info;
}

std::optional<std::uint64_t> SystemInfoReporter::getInstalledMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    // Widened before multiplying, then shifted from bytes to MiB: 4194304 pages of 4096 bytes give
    // 16384.
    return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)) >> 20;
}

SystemError SystemInfoReporter::getLastSystemError()
{
    // Saved first, since strerror_r may itself change errno.
    const int code = errno;
    char buffer[256] = {};
    // This form of strerror_r returns the text, which need not be in the buffer, so the returned
    // pointer is used and not the buffer.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return {code, text != nullptr ? std::string(text) : std::string()};
}

}  // namespace machine_data
