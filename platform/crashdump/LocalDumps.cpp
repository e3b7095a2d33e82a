/*
 * Writes a text dump from inside the handler of a fatal signal and then lets the signal take its
 * course. registerLocalDumps does the preparation in normal context: it takes the old handler out,
 * stores the support object, path prefix and mode in globals, and installs the handler last. The
 * handler works from those globals, stack buffers and plain system calls, writing each section
 * straight to the file, so what is already written survives if a later section fails. Registration
 * itself takes no lock, so calls to it must not overlap.
 */
#include "platform/crashdump/LocalDumps.h"

#include "platform/crashdump/CAppCrashDumpSupport.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform
{

namespace
{

// Everything the handler reads is prepared here beforehand: a dying process must not allocate or lock.
constexpr std::size_t kLocalDumpsPathMax = 4096;
constexpr std::array<int, 6> kLocalDumpsSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
constexpr std::size_t kLocalDumpsAltStackSize = 64 * 1024;

char g_localDumpsPrefix[kLocalDumpsPathMax];  // "<folder>/<name>"
std::atomic<int> g_localDumpsMode{LocalDumpNone};
std::atomic<bool> g_localDumpsInstalled{false};
// Made before the handler is installed: the handler must not be the one to construct it.
std::atomic<const CCrashDumpSupport*> g_localDumpsSupport{nullptr};
// The actions found at installation, under the same index as in kLocalDumpsSignals, for
// localDumpsRemove to put back.
struct sigaction g_localDumpsPrevious[kLocalDumpsSignals.size()];
alignas(16) char g_localDumpsAltStack[kLocalDumpsAltStackSize];

// Appends to a fixed buffer; writes past its end are dropped.
struct LocalDumpsText
{
    char* data;
    std::size_t capacity;
    std::size_t length = 0;

    void add(const char* text)
    {
        // One byte is kept for the terminator: with a capacity of 4, "abcd" is stored as "abc".
        // The capacity must be at least 1.
        while (*text && length + 1 < capacity)
            data[length++] = *text++;
        data[length] = '\0';
    }
    void addDecimal(unsigned long long value)
    {
        // A 64-bit value has at most 20 digits, so 24 bytes also hold the terminator. The digits
        // come out last first and are reversed below.
        char digits[24];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        char reversed[24];
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        reversed[count] = '\0';
        add(reversed);
    }
    void addHex(unsigned long long value)
    {
        static const char kDigits[] = "0123456789abcdef";
        char text[19] = "0x";
        // Goes from the top four bits down and keeps leading zeros, so each value has the same
        // width: 0x1f gives 0x000000000000001f, 18 characters and a terminator.
        for (int i = 0; i < 16; ++i)
            text[2 + i] = kDigits[(value >> (60 - 4 * i)) & 0xF];
        text[18] = '\0';
        add(text);
    }
};

void localDumpsWriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        // A write may take only part of the data, so the rest is offered again. An interrupted
        // call is repeated; any other failure drops the remainder silently, as the handler has
        // nobody to report to.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void localDumpsWriteLine(int fd, const char* label, const char* value)
{
    localDumpsWriteAll(fd, label, std::strlen(label));
    localDumpsWriteAll(fd, value, std::strlen(value));
    localDumpsWriteAll(fd, "\n", 1);
}

// The program's extra memory ranges, each as lines of 32 bytes in hexadecimal.
void localDumpsWriteRanges(int fd, const CCrashDumpSupport& support)
{
    CrashMemoryRangeIterator iterator;
    CrashMemoryRange range;
    bool first = true;
    while (support.nextMemoryRange(iterator, range))
    {
        if (first)
            localDumpsWriteLine(fd, "", "Memory ranges:");
        first = false;
        char line[128];
        LocalDumpsText text{line, sizeof line};
        text.addHex(reinterpret_cast<unsigned long long>(range.address));
        text.add(" ");
        text.addDecimal(range.size);
        localDumpsWriteLine(fd, "Range: ", line);
        static const char kDigits[] = "0123456789abcdef";
        // The bytes are read straight from the live process. A range must therefore stay readable
        // until it is removed: a fault here would cut the dump short.
        const auto* bytes = static_cast<const unsigned char*>(range.address);
        for (std::uint32_t at = 0; at < range.size; at += 32)
        {
            // Room for 32 bytes at two digits each and the terminator. A range of 40 bytes gives
            // one line of 64 digits and one of 16.
            char hex[65];
            std::size_t length = 0;
            for (std::uint32_t i = at; i < range.size && i < at + 32; ++i)
            {
                hex[length++] = kDigits[bytes[i] >> 4];
                hex[length++] = kDigits[bytes[i] & 0xF];
            }
            hex[length] = '\0';
            localDumpsWriteLine(fd, "", hex);
        }
    }
}

void localDumpsCopyFile(int fd, const char* title, const char* source)
{
    // Opened before the title is written, so a source that cannot be opened leaves no empty
    // section behind.
    const int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    localDumpsWriteAll(fd, title, std::strlen(title));
    char buffer[4096];
    for (;;)
    {
        // Read until the end is reported, because files under /proc do not state their size
        // beforehand.
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        localDumpsWriteAll(fd, buffer, static_cast<std::size_t>(got));
    }
    ::close(in);
}

const char* localDumpsSignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "?";
    }
}

// A new file: an old dump of an earlier process with the same id is never overwritten.
int localDumpsCreateFile()
{
    const unsigned long long pid = static_cast<unsigned long long>(::getpid());
    for (unsigned attempt = 0; attempt < 100; ++attempt)
    {
        // The prefix has at most 4095 characters. The rest needs at most 28: a point, 20 digits, a
        // dash, two digits and ".dmp". Nothing is cut, then, and each attempt has its own name.
        char path[kLocalDumpsPathMax + 48];
        LocalDumpsText text{path, sizeof path};
        text.add(g_localDumpsPrefix);
        text.add(".");
        text.addDecimal(pid);
        if (attempt != 0)
        {
            text.add("-");
            text.addDecimal(attempt);
        }
        text.add(".dmp");
        // O_EXCL makes the existence test and the creation one step. For process 42 the names
        // tried are "<prefix>.42.dmp", then "<prefix>.42-1.dmp" and so on up to 99. Only the owner
        // may read the file.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Another number helps only against a taken name. Any other error, such as a missing
        // folder, ends the search at once with a negative result.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void localDumpsOnFatalSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const int mode = g_localDumpsMode.load();
    const CCrashDumpSupport* support = g_localDumpsSupport.load();
    // When no dump is wanted, or the file cannot be created, everything up to the final raise is
    // skipped and the signal still ends the process.
    const bool writes = mode != LocalDumpNone && (support == nullptr || support->writesDumps());
    const int fd = writes ? localDumpsCreateFile() : -1;
    if (fd >= 0)
    {
        // Shared by the blocks below; each starts a new LocalDumpsText at length 0 and so
        // overwrites the previous line.
        char line[128];
        if (support != nullptr)
            localDumpsWriteLine(fd, "", support->headerText());
        localDumpsWriteLine(fd, "", "VQ local dump 1");
        if (support != nullptr)
        {
            localDumpsWriteLine(fd, "Application: ", support->applicationName());
            localDumpsWriteLine(fd, "Context: ", support->contextText());
        }
        localDumpsWriteLine(fd, "Mode: ", mode == LocalDumpFull ? "Full" : "Mini");
        {
            LocalDumpsText text{line, sizeof line};
            text.addDecimal(static_cast<unsigned>(signal));
            text.add(" ");
            text.add(localDumpsSignalName(signal));
            localDumpsWriteLine(fd, "Signal: ", line);
        }
        {
            LocalDumpsText text{line, sizeof line};
            // A negative code appears wrapped to 32 bits: -6, which Linux gives for a signal sent
            // with tgkill, reads 4294967290.
            text.addDecimal(static_cast<unsigned>(info ? info->si_code : 0));
            localDumpsWriteLine(fd, "Code: ", line);
        }
        {
            LocalDumpsText text{line, sizeof line};
            text.addHex(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr));
            localDumpsWriteLine(fd, "Address: ", line);
        }
        {
            LocalDumpsText text{line, sizeof line};
            text.addDecimal(static_cast<unsigned long long>(::getpid()));
            localDumpsWriteLine(fd, "Process: ", line);
        }
        {
            LocalDumpsText text{line, sizeof line};
            text.addDecimal(static_cast<unsigned long long>(::syscall(SYS_gettid)));
            localDumpsWriteLine(fd, "Thread: ", line);
        }
        {
            // Read directly: this runs in the crash signal handler, where only async-signal-safe calls
            // belong, and the platform layer sits below the time source (common/) anyway.
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            LocalDumpsText text{line, sizeof line};
            text.addDecimal(static_cast<unsigned long long>(now.tv_sec));
            localDumpsWriteLine(fd, "Time: ", line);
        }
        localDumpsWriteLine(fd, "", "Stack:");
        // The array bounds the trace to 128 frames, and the innermost ones belong to the handler
        // itself. The symbols go directly to the descriptor, since the variant that returns
        // strings allocates.
        void* frames[128];
        const int count = ::backtrace(frames, 128);
        ::backtrace_symbols_fd(frames, count, fd);
        // The map tells at which addresses each module was loaded, which is needed to resolve the
        // raw stack addresses later. The program's ranges follow it, so a range that cannot be
        // read costs none of the sections above.
        localDumpsCopyFile(fd, "Memory map:\n", "/proc/self/maps");
        if (support != nullptr)
            localDumpsWriteRanges(fd, *support);
        if (mode == LocalDumpFull)
        {
            localDumpsCopyFile(fd, "Status:\n", "/proc/self/status");
            localDumpsCopyFile(fd, "Limits:\n", "/proc/self/limits");
        }
        ::fsync(fd);
        ::close(fd);
    }
    errno = savedErrno;
    // The handler was reset on entry: the signal now does what it would have done without us.
    ::raise(signal);
}

void localDumpsInstall()
{
    // A second installation would save our own handler as the previous action, and
    // localDumpsRemove would then put it back instead of taking it out.
    if (g_localDumpsInstalled.load())
        return;
    // The unwinder loads its library on first use; do that now, not inside the handler.
    void* frame[1];
    ::backtrace(frame, 1);
    // A separate stack lets the handler run even when the signal comes from an overflow of the
    // normal one. The setting belongs to the thread that makes this call.
    stack_t alternate{};
    alternate.ss_sp = g_localDumpsAltStack;
    alternate.ss_size = sizeof g_localDumpsAltStack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = &localDumpsOnFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the closing raise does not come back
    // here. SA_NODEFER leaves the signal unblocked, so that raise takes effect at once. SA_ONSTACK
    // selects the alternate stack where the thread has one.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kLocalDumpsSignals.size(); ++i)
        ::sigaction(kLocalDumpsSignals[i], &action, &g_localDumpsPrevious[i]);
    g_localDumpsInstalled.store(true);
}

void localDumpsRemove()
{
    if (!g_localDumpsInstalled.load())
        return;
    for (std::size_t i = 0; i < kLocalDumpsSignals.size(); ++i)
        ::sigaction(kLocalDumpsSignals[i], &g_localDumpsPrevious[i], nullptr);
    g_localDumpsInstalled.store(false);
}

}  // namespace

void registerLocalDumps(int mode, const std::filesystem::path& folder, const std::optional<std::string>& name,
                        const CCrashDumpSupport* support)
{
    try
    {
        std::string fileName;
        if (name)
        {
            fileName = *name;
        }
        else
        {
            std::error_code error;
            fileName = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
        }
        // An unreadable executable link also ends here, with an empty name. The test precedes the
        // one for None, so None with an empty folder does not remove the handler.
        if (folder.empty() || fileName.empty())
            return;
        if (mode == LocalDumpNone)
        {
            g_localDumpsMode.store(LocalDumpNone);
            localDumpsRemove();
            return;
        }
        const std::string prefix = (folder / fileName).string();
        // The terminator must fit too, so 4095 characters is the longest prefix. Leaving before
        // the removal keeps an earlier registration working.
        if (prefix.size() >= kLocalDumpsPathMax)
            return;
        // The handler is not installed while the prefix changes, or it is a complete older prefix.
        localDumpsRemove();
        // Calling instance() here also builds the default object in normal context, where its
        // constructor may allocate and read the link.
        g_localDumpsSupport.store(support != nullptr ? support : &CAppCrashDumpSupport::instance());
        std::memcpy(g_localDumpsPrefix, prefix.c_str(), prefix.size() + 1);
        // 1 asks for the small dump; any other mode, 2 or a value of a newer setting, for the full one.
        g_localDumpsMode.store(mode == LocalDumpMini ? LocalDumpMini : LocalDumpFull);
        // Comes last: from here on a signal may read the support object, prefix and mode, which
        // must be complete by then.
        localDumpsInstall();
    }
    catch (...)
    {
        // Local dumps are a diagnostic aid: the process runs on without them.
    }
}

bool localDumpsRegistered() noexcept
{
    return g_localDumpsInstalled.load();
}

}  // namespace platform
