#include "platform/modules/HostServices.h"

#include "platform/modules/CodePages.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

namespace korvan_modules_framework
{
namespace
{
constexpr std::uint64_t kCurrentPosition = ~0ull;
// Broken-down times beyond this are refused, as the conversion would overflow the calendar.
constexpr std::int64_t kMaxConvertibleTime = 0x700000000ll;

std::uint32_t statusFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return status::kSuccess;
    case ENOMEM:
        return status::kOutOfMemory;
    case ENOENT:
        return status::kFileNotFound;
    case ENOTDIR:
        return status::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return status::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
        return status::kSharingViolation;
    case EINVAL:
        return status::kInvalidArgument;
    default:
        return status::kFailure;
    }
}

// File handles are descriptors plus one, so that 0 stays the null handle.
int descriptorOf(std::uint64_t handle)
{
    return handle == 0 ? -1 : static_cast<int>(handle - 1);
}

std::uint64_t handleOf(int fd)
{
    return static_cast<std::uint64_t>(fd) + 1;
}

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

struct MemoryRegion
{
    std::size_t codeSize = 0;
    std::size_t readOnlySize = 0;
    std::size_t dataSize = 0;
    std::uint8_t* base = nullptr;
};

struct ReaderWriterLock
{
    std::shared_mutex lock;
    std::atomic<std::thread::id> owner{};
};

struct CriticalSection
{
    std::recursive_mutex mutex;
};

struct ConditionVariable
{
    std::condition_variable_any condition;
};

struct DirectorySearch
{
    std::filesystem::directory_iterator iterator;
    std::string pattern;
    std::string currentName;
    bool first = true;
};

bool matchesPattern(const std::string& pattern, const std::string& name)
{
    // "*" and "?" as the system's search patterns use them.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n]))
            ++p, ++n;
        else if (p < pattern.size() && pattern[p] == '*')
            star = p++, mark = n;
        else if (star != std::string::npos)
            p = star + 1, n = ++mark;
        else
            return false;
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::uint32_t openFile(const ReceivedArguments& a)
{
    const char* path = a.pointer<const char*>(0);
    auto* out = a.pointer<std::uint64_t*>(5);
    if (path == nullptr || out == nullptr)
        return status::kInvalidArgument;
    const std::uint32_t flags = a.u32(2);
    int mode = (flags & 0x2) != 0 ? ((flags & 0x1) != 0 ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (a.u32(3))
    {
    case 1:
        mode |= O_CREAT | O_EXCL;
        break;
    case 2:
        mode |= O_CREAT | O_TRUNC;
        break;
    case 3:
        break;
    case 4:
        mode |= O_CREAT;
        break;
    case 5:
        mode |= O_TRUNC;
        break;
    default:
        return status::kInvalidArgument;
    }
    std::int64_t retryBudget = static_cast<std::int64_t>(a.u32(4));
    const std::int64_t step = std::max<std::int64_t>(200, retryBudget / 5);
    for (;;)
    {
        const int fd = ::open(path, mode | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            *out = handleOf(fd);
            return status::kSuccess;
        }
        const int error = errno;
        if ((error != ENOENT && error != EBUSY && error != ETXTBSY) || retryBudget <= 0)
            return statusFromErrno(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step, retryBudget)));
        retryBudget -= step;
    }
}

std::uint32_t readOrWrite(const ReceivedArguments& a, bool write)
{
    const int fd = descriptorOf(a[0]);
    auto* buffer = a.pointer<std::uint8_t*>(1);
    const std::uint32_t size = a.u32(2);
    const std::uint64_t offset = a[3];
    auto* count = a.pointer<std::uint32_t*>(4);
    if (fd < 0 || (buffer == nullptr && size != 0))
        return status::kInvalidArgument;
    if (offset != kCurrentPosition && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return status::kSeekFailed;
    const ssize_t done = write ? ::write(fd, buffer, size) : ::read(fd, buffer, size);
    if (done < 0)
        return write ? status::kWriteFailed : status::kReadFailed;
    if (count != nullptr)
        *count = static_cast<std::uint32_t>(done);
    return status::kSuccess;
}

std::uint32_t fileInformation(const ReceivedArguments& a)
{
    struct stat info
    {
    };
    if (::fstat(descriptorOf(a[0]), &info) != 0)
        return statusFromErrno(errno);
    // Last-write time as FILETIME ticks (100 ns since 1601).
    constexpr std::uint64_t kEpochDifference = 116444736000000000ull;
    if (auto* time = a.pointer<std::uint64_t*>(1))
        *time = kEpochDifference + static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 10000000ull +
                static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100;
    if (auto* size = a.pointer<std::uint64_t*>(2))
        *size = static_cast<std::uint64_t>(info.st_size);
    if (auto* attributes = a.pointer<std::uint32_t*>(3))
        *attributes = S_ISDIR(info.st_mode) ? 0x10u : 0x80u;
    return status::kSuccess;
}

std::uint32_t createTemporaryFile(const ReceivedArguments& a)
{
    const char* prefix = a.pointer<const char*>(0);
    auto* buffer = a.pointer<char*>(1);
    const std::uint64_t capacity = a[2];
    const char* directory = a.pointer<const char*>(3);
    auto* out = a.pointer<std::uint64_t*>(4);
    if (buffer == nullptr || out == nullptr)
        return status::kInvalidArgument;
    std::error_code error;
    const std::filesystem::path folder =
        directory != nullptr ? std::filesystem::path(directory) : std::filesystem::temp_directory_path(error);
    std::string pattern = (folder / (std::string(prefix != nullptr ? prefix : "") + "XXXXXX")).string();
    if (pattern.size() + 1 > capacity)
        return status::kBufferTooSmall;
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return statusFromErrno(errno);
    std::memcpy(buffer, pattern.c_str(), pattern.size() + 1);
    *out = handleOf(fd);
    return status::kSuccess;
}

std::uint32_t searchNext(DirectorySearch& search, const char** name)
{
    std::error_code error;
    const std::filesystem::directory_iterator end;
    if (!search.first && search.iterator != end)
        search.iterator.increment(error);
    search.first = false;
    while (!error && search.iterator != end)
    {
        std::string entry = search.iterator->path().filename().string();
        if (matchesPattern(search.pattern, entry))
        {
            search.currentName = std::move(entry);
            *name = search.currentName.c_str();
            return status::kSuccess;
        }
        search.iterator.increment(error);
    }
    return status::kFailure;
}

std::uint32_t startSearch(const ReceivedArguments& a)
{
    const char* pattern = a.pointer<const char*>(0);
    auto* out = a.pointer<DirectorySearch**>(2);
    if (pattern == nullptr || out == nullptr)
        return status::kInvalidArgument;
    const std::filesystem::path full(pattern);
    auto search = std::make_unique<DirectorySearch>();
    std::error_code error;
    search->iterator = std::filesystem::directory_iterator(full.parent_path(), error);
    search->pattern = full.filename().string();
    const char* ignored = nullptr;
    if (error || searchNext(*search, &ignored) != status::kSuccess)
        return status::kFailure;
    // The first match is handed out by the first "next".
    search->first = true;
    search->iterator = std::filesystem::directory_iterator(full.parent_path(), error);
    *out = search.release();
    return status::kSuccess;
}

std::uint32_t brokenDownTime(const ReceivedArguments& a)
{
    auto* out = a.pointer<std::int32_t*>(2);
    if (out == nullptr)
        return status::kInvalidArgument;
    const auto seconds = static_cast<std::int64_t>(a[0]);
    if (seconds < 0 || seconds > kMaxConvertibleTime)
        return status::kFailure;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if ((a[1] != 0 ? ::localtime_r(&time, &parts) : ::gmtime_r(&time, &parts)) == nullptr)
        return status::kFailure;
    const std::int32_t fields[9] = {parts.tm_sec,  parts.tm_min,  parts.tm_hour, parts.tm_mday, parts.tm_mon,
                                    parts.tm_year, parts.tm_wday, parts.tm_yday, parts.tm_isdst};
    std::memcpy(out, fields, sizeof(fields));
    return status::kSuccess;
}

std::uint32_t timeFromBrokenDown(const ReceivedArguments& a)
{
    const auto* fields = a.pointer<const std::int32_t*>(0);
    auto* out = a.pointer<std::int64_t*>(2);
    if (fields == nullptr || out == nullptr)
        return status::kInvalidArgument;
    std::tm parts{};
    parts.tm_sec = fields[0];
    parts.tm_min = fields[1];
    parts.tm_hour = fields[2];
    parts.tm_mday = fields[3];
    parts.tm_mon = fields[4];
    parts.tm_year = fields[5];
    parts.tm_isdst = a[1] != 0 ? fields[8] : 0;
    const std::time_t time = a[1] != 0 ? ::mktime(&parts) : ::timegm(&parts);
    if (time == static_cast<std::time_t>(-1))
        return status::kFailure;
    *out = static_cast<std::int64_t>(time);
    return status::kSuccess;
}

// The process's own code page (the "ANSI" one of the interface) is UTF-8.
constexpr std::uint32_t kUtf8CodePage = 65001;

std::optional<std::uint32_t> rowForWindowsCodePage(std::uint32_t codePage)
{
    return rowOfCodePage(codePage == 0 ? kUtf8CodePage : codePage);
}

std::uint32_t statusOf(CodePageError error)
{
    return error == CodePageError::UnknownCodePage ? status::kUnknownCodePage : status::kConversionFailed;
}

// Services 600 and 601: with capacity 0 the count a conversion needs; otherwise the count copied, or 0 when the
// conversion failed or does not fit.
template <typename Text, typename Char>
std::int32_t sizeOrCopyConversion(const CodePageResult<Text>& converted, Char* buffer, std::int32_t capacity)
{
    if (converted.error != CodePageError::None)
        return 0;
    const auto needed = static_cast<std::int32_t>(converted.value.size());
    if (capacity == 0)
        return needed;
    if (buffer == nullptr || needed > capacity)
        return 0;
    std::copy(converted.value.begin(), converted.value.end(), buffer);
    return needed;
}

// Services 610 and 611: the conversion copied with its terminator, and the count with it.
template <typename Text, typename Char>
std::uint32_t copyTerminatedConversion(const CodePageResult<Text>& converted, Char* buffer, std::uint64_t capacity,
                                       std::uint32_t* count)
{
    if (converted.error != CodePageError::None)
        return statusOf(converted.error);
    if (converted.value.size() + 1 > capacity)
        return status::kBufferTooSmall;
    std::copy(converted.value.begin(), converted.value.end(), buffer);
    buffer[converted.value.size()] = 0;
    if (count != nullptr)
        *count = static_cast<std::uint32_t>(converted.value.size() + 1);
    return status::kSuccess;
}

// Service 600: counts in characters; a length of -1 means up to and with the terminator; capacity 0 asks for
// the count. The count is 0 when the conversion fails or does not fit; the status is always 0.
std::uint32_t multiByteToWide(const ReceivedArguments& a)
{
    const char* text = a.pointer<const char*>(0);
    const auto length = static_cast<std::int32_t>(a.u32(1));
    auto* buffer = a.pointer<char16_t*>(2);
    const auto capacity = static_cast<std::int32_t>(a.u32(3));
    auto* count = a.pointer<std::int32_t*>(5);
    std::int32_t written = 0;
    const auto row = rowForWindowsCodePage(a.u32(4));
    if (text != nullptr && row && length >= -1)
    {
        const std::string_view input = length == -1 ? std::string_view(text, std::strlen(text) + 1)
                                                    : std::string_view(text, static_cast<std::size_t>(length));
        written = sizeOrCopyConversion(decodeCodePage(*row, input), buffer, capacity);
    }
    if (count != nullptr)
        *count = written;
    return status::kSuccess;
}

// Service 601, the reverse of 600, without a default character.
std::uint32_t wideToMultiByte(const ReceivedArguments& a)
{
    const auto* text = a.pointer<const char16_t*>(0);
    const auto length = static_cast<std::int32_t>(a.u32(1));
    auto* buffer = a.pointer<char*>(2);
    const auto capacity = static_cast<std::int32_t>(a.u32(3));
    auto* count = a.pointer<std::int32_t*>(5);
    std::int32_t written = 0;
    const auto row = rowForWindowsCodePage(a.u32(4));
    if (text != nullptr && row && length >= -1)
    {
        const std::u16string_view input = length == -1
                                              ? std::u16string_view(text, std::char_traits<char16_t>::length(text) + 1)
                                              : std::u16string_view(text, static_cast<std::size_t>(length));
        written = sizeOrCopyConversion(encodeCodePage(*row, input, false), buffer, capacity);
    }
    if (count != nullptr)
        *count = written;
    return status::kSuccess;
}

// Services 610 and 611: zero-terminated texts through a row of the table; the count includes the terminator and
// the buffer is terminated at its last place whatever happens.
std::uint32_t rowToWide(const ReceivedArguments& a)
{
    const char* text = a.pointer<const char*>(1);
    auto* buffer = a.pointer<char16_t*>(2);
    const std::uint64_t capacity = a[3];
    auto* count = a.pointer<std::uint32_t*>(4);
    if (text == nullptr || buffer == nullptr || capacity == 0)
        return status::kInvalidArgument;
    buffer[capacity - 1] = 0;
    return copyTerminatedConversion(decodeCodePage(a.u32(0), text), buffer, capacity, count);
}

std::uint32_t rowToNarrow(const ReceivedArguments& a)
{
    const auto* text = a.pointer<const char16_t*>(1);
    auto* buffer = a.pointer<char*>(2);
    const std::uint64_t capacity = a[3];
    auto* count = a.pointer<std::uint32_t*>(6);
    if (text == nullptr || buffer == nullptr || capacity == 0)
        return status::kInvalidArgument;
    buffer[capacity - 1] = 0;
    return copyTerminatedConversion(encodeCodePage(a.u32(0), text, a[4] != 0), buffer, capacity, count);
}

// Services 2013 and 2014: the date or the time of day in the locale's formats, as UTF-16.
std::uint32_t formatTime(const ReceivedArguments& a, bool date)
{
    auto* buffer = a.pointer<char16_t*>(2);
    const std::uint64_t capacity = a[3];
    const auto seconds = static_cast<std::int64_t>(a[0]);
    if (buffer == nullptr || seconds < 0 || seconds > kMaxConvertibleTime)
        return status::kFailure;
    const bool utc = a[1] != 0;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if ((utc ? ::gmtime_r(&time, &parts) : ::localtime_r(&time, &parts)) == nullptr)
        return status::kFailure;
    if (!date && !utc && parts.tm_year <= 70)
    {
        // A bare time of day is formatted on a day of this year, so that today's offset and daylight saving apply.
        // The platform layer sits below the time source (common/): it reads the system clock itself.
        const std::time_t now = std::time(nullptr);
        std::tm today{};
        ::localtime_r(&now, &today);
        parts.tm_year = today.tm_year;
    }
    char text[128];
    const std::size_t length = std::strftime(text, sizeof(text), date ? "%x" : "%X", &parts);
    if (length == 0)
        return status::kFailure;
    if (length + 1 > capacity)
        return status::kBufferTooSmall;
    for (std::size_t index = 0; index < length; ++index)
        buffer[index] = static_cast<unsigned char>(text[index]);
    buffer[length] = 0;
    return status::kSuccess;
}

std::int64_t performanceCounter()
{
    // The platform layer sits below the time source (common/): it reads the steady clock itself.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void* heapAllocate(std::uint64_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void heapFree(void* pointer)
{
    std::free(pointer);
}

std::uint32_t memoryService(std::uint32_t number, const ReceivedArguments& a)
{
    switch (number)
    {
    case 1: {
        auto* out = a.pointer<void**>(2);
        if (out == nullptr)
            return status::kInvalidArgument;
        const int protection = PROT_READ | PROT_WRITE | ((a[1] & 1) != 0 ? PROT_EXEC : 0);
        // The size goes in a page of its own in front, so that a release needs only the address.
        const std::size_t page = pageSize();
        if (a[0] > SIZE_MAX - page)
            return status::kOutOfMemory;
        const std::size_t total = static_cast<std::size_t>(a[0]) + page;
        void* mapping = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return status::kOutOfMemory;
        *static_cast<std::size_t*>(mapping) = total;
        auto* address = static_cast<std::uint8_t*>(mapping) + page;
        if (protection != (PROT_READ | PROT_WRITE) && ::mprotect(address, total - page, protection) != 0)
        {
            ::munmap(mapping, total);
            return status::kOutOfMemory;
        }
        *out = address;
        return status::kSuccess;
    }
    case 2: {
        auto* address = a.pointer<std::uint8_t*>(0);
        if (address == nullptr)
            return status::kInvalidArgument;
        std::uint8_t* mapping = address - pageSize();
        ::munmap(mapping, *reinterpret_cast<std::size_t*>(mapping));
        return status::kSuccess;
    }
    case 13: {
        auto* out = a.pointer<MemoryRegion**>(3);
        if (out == nullptr)
            return status::kInvalidArgument;
        const std::size_t page = pageSize();
        if (a[0] % page != 0 || a[1] % page != 0 || a[2] % page != 0)
            return status::kOutOfMemory;
        auto region = std::make_unique<MemoryRegion>();
        region->codeSize = a[0];
        region->readOnlySize = a[1];
        region->dataSize = a[2];
        const std::size_t total = region->codeSize + region->readOnlySize + region->dataSize;
        if (total != 0)
        {
            void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (base == MAP_FAILED)
                return status::kOutOfMemory;
            region->base = static_cast<std::uint8_t*>(base);
        }
        *out = region.release();
        return status::kSuccess;
    }
    case 14: {
        auto* region = a.pointer<MemoryRegion*>(0);
        auto* out = a.pointer<void**>(1);
        if (region == nullptr || out == nullptr)
            return status::kInvalidArgument;
        *out = region->base;
        return status::kSuccess;
    }
    case 15: {
        auto* region = a.pointer<MemoryRegion*>(0);
        if (region == nullptr)
            return status::kInvalidArgument;
        std::uint8_t* cursor = region->base;
        const std::pair<std::size_t, int> parts[] = {{region->codeSize, PROT_READ | PROT_EXEC},
                                                     {region->readOnlySize, PROT_READ},
                                                     {region->dataSize, PROT_READ | PROT_WRITE}};
        for (const auto& [size, protection] : parts)
        {
            if (size != 0 && ::mprotect(cursor, size, protection) != 0)
                return status::kFailure;
            cursor += size;
        }
        return status::kSuccess;
    }
    case 16: {
        auto* region = a.pointer<MemoryRegion*>(0);
        if (region == nullptr)
            return status::kInvalidArgument;
        const std::size_t total = region->codeSize + region->readOnlySize + region->dataSize;
        if (region->base != nullptr)
            ::munmap(region->base, total);
        delete region;
        return status::kSuccess;
    }
    default:
        return status::kNotHandled;
    }
}
}  // namespace

const ModuleAllocator& hostAllocator()
{
    static const ModuleAllocator allocator{nullptr, &heapAllocate, &heapFree};
    return allocator;
}

std::size_t hostServiceSlotCount(std::uint32_t message)
{
    struct Count
    {
        std::uint32_t message;
        std::uint8_t slots;
    };
    static constexpr Count kCounts[] = {
        {1, 3},    {2, 1},    {3, 6},    {4, 5},    {5, 5},    {6, 4},    {7, 1},    {8, 2},    {9, 2},    {10, 3},
        {11, 3},   {12, 1},   {13, 4},   {14, 2},   {15, 1},   {16, 1},   {17, 5},   {18, 4},   {19, 1},   {22, 2},
        {23, 5},   {100, 2},  {101, 1},  {102, 3},  {600, 6},  {601, 6},  {602, 2},  {603, 2},  {604, 2},  {605, 2},
        {606, 5},  {607, 4},  {608, 2},  {609, 2},  {610, 5},  {611, 7},  {700, 2},  {701, 1},  {702, 3},  {2002, 1},
        {2003, 3}, {2010, 3}, {2013, 4}, {2014, 4}, {2023, 1}, {2045, 1}, {2046, 3}, {2062, 1}, {2065, 2}, {2074, 4},
        {2075, 8}, {2076, 7}, {2085, 1}, {2086, 1}, {2110, 1}, {2111, 1}, {2112, 1}, {2113, 1}, {2114, 1}, {2115, 1},
        {2116, 1}, {2117, 1}, {2118, 1}, {2119, 1}, {2125, 1}, {2126, 1}, {2127, 2}, {2128, 3},
    };
    for (const Count& count : kCounts)
    {
        if (count.message == message)
            return count.slots;
    }
    return 0;
}

std::optional<std::uint32_t> runHostService(HostServiceSet set, const ReceivedArguments& a)
{
    const std::uint32_t number = a.message();
    const bool full = set == HostServiceSet::Full;
    switch (number)
    {
    case 1:
    case 2:
    case 13:
    case 14:
    case 15:
    case 16:
        return memoryService(number, a);
    case 3:
        return openFile(a);
    case 4:
        return readOrWrite(a, false);
    case 5:
        return readOrWrite(a, true);
    case 6: {
        const std::uint32_t origin = a.u32(2);
        if (origin > 2)
            return status::kSeekFailed;
        const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
        const off_t position = ::lseek(descriptorOf(a[0]), static_cast<off_t>(a[1]), whence);
        if (position < 0)
            return status::kSeekFailed;
        if (auto* out = a.pointer<std::uint64_t*>(3))
            *out = static_cast<std::uint64_t>(position);
        return status::kSuccess;
    }
    case 7:
        return ::close(descriptorOf(a[0])) == 0 ? status::kSuccess : status::kFailure;
    case 8: {
        struct stat info
        {
        };
        auto* out = a.pointer<std::uint64_t*>(1);
        if (out == nullptr || ::fstat(descriptorOf(a[0]), &info) != 0)
            return status::kReadFailed;
        *out = static_cast<std::uint64_t>(info.st_size);
        return status::kSuccess;
    }
    case 9: {
        const char* path = a.pointer<const char*>(0);
        if (path == nullptr)
            return status::kInvalidArgument;
        return ::unlink(path) == 0 ? status::kSuccess : statusFromErrno(errno);
    }
    case 17: {
        const char* source = a.pointer<const char*>(0);
        const char* target = a.pointer<const char*>(2);
        if (source == nullptr || target == nullptr)
            return status::kInvalidArgument;
        // rename replaces an existing target by itself; without bit 0 an existing target is kept.
        if ((a[4] & 1) == 0 && ::access(target, F_OK) == 0)
            return status::kFailure;
        return ::rename(source, target) == 0 ? status::kSuccess : statusFromErrno(errno);
    }
    case 18:
        return fileInformation(a);
    case 19: {
        if (::fsync(descriptorOf(a[0])) == 0 || errno == EACCES || errno == EINVAL)
            return status::kSuccess;
        return statusFromErrno(errno);
    }
    case 22: {
        const int fd = descriptorOf(a[0]);
        if (::ftruncate(fd, static_cast<off_t>(a[1])) != 0 || ::lseek(fd, static_cast<off_t>(a[1]), SEEK_SET) < 0)
            return statusFromErrno(errno);
        return status::kSuccess;
    }
    case 23:
        return createTemporaryFile(a);
    case 20:
    case 21:
        return status::kNotHandled;
    case 100: {
        auto* out = a.pointer<void**>(1);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = heapAllocate(a[0]);
        return *out != nullptr ? status::kSuccess : status::kOutOfMemory;
    }
    case 101:
        heapFree(a.pointer<void*>(0));
        return status::kSuccess;
    case 102: {
        auto* out = a.pointer<void**>(2);
        if (out == nullptr)
            return status::kInvalidArgument;
        void* moved = std::realloc(a.pointer<void*>(0), a[1] == 0 ? 1 : a[1]);
        if (moved == nullptr)
            return status::kOutOfMemory;
        *out = moved;
        return status::kSuccess;
    }
    case 700: {
        // No library of a module is ever loaded into this process.
        auto* out = a.pointer<void**>(1);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = nullptr;
        return status::kSuccess;
    }
    case 701:
        return status::kSuccess;
    case 702: {
        auto* out = a.pointer<void**>(2);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = nullptr;
        return status::kSuccess;
    }
    case 703:
        return status::kNotHandled;
    default:
        break;
    }
    if (!full)
        return std::nullopt;

    switch (number)
    {
    case 10:
        return startSearch(a);
    case 11: {
        auto* search = a.pointer<DirectorySearch*>(0);
        auto* name = a.pointer<const char**>(1);
        if (search == nullptr || name == nullptr)
            return status::kInvalidArgument;
        return searchNext(*search, name);
    }
    case 12: {
        auto* search = a.pointer<DirectorySearch*>(0);
        if (search == nullptr)
            return status::kInvalidArgument;
        delete search;
        return status::kSuccess;
    }
    case 602:
    case 603: {
        auto* out = a.pointer<std::int32_t*>(1);
        if (out == nullptr)
            return static_cast<std::uint32_t>(-1);
        const int c = static_cast<unsigned char>(a[0]);
        *out = number == 602 ? std::tolower(c) : std::toupper(c);
        return status::kSuccess;
    }
    case 604:
    case 605: {
        auto* out = a.pointer<std::uint32_t*>(1);
        if (out == nullptr)
            return static_cast<std::uint32_t>(-1);
        const auto c = static_cast<wint_t>(a[0] & 0xFFFF);
        *out = static_cast<std::uint32_t>(number == 604 ? std::towlower(c) : std::towupper(c));
        return status::kSuccess;
    }
    case 606: {
        auto* out = a.pointer<std::int32_t*>(4);
        const char* left = a.pointer<const char*>(0);
        const char* right = a.pointer<const char*>(1);
        if (out != nullptr && left != nullptr && right != nullptr)
            *out = ::strncasecmp(left, right, a[2]);
        return status::kSuccess;
    }
    case 607: {
        auto* out = a.pointer<std::int32_t*>(3);
        const auto* left = a.pointer<const char16_t*>(0);
        const auto* right = a.pointer<const char16_t*>(1);
        if (out == nullptr || left == nullptr || right == nullptr)
            return status::kSuccess;
        std::int32_t result = 0;
        for (std::uint64_t i = 0; i < a[2] && result == 0; ++i)
        {
            const auto l = static_cast<std::int32_t>(std::towlower(left[i]));
            const auto r = static_cast<std::int32_t>(std::towlower(right[i]));
            result = l - r;
            if (left[i] == 0 || right[i] == 0)
                break;
        }
        *out = result;
        return status::kSuccess;
    }
    case 600:
        return multiByteToWide(a);
    case 601:
        return wideToMultiByte(a);
    case 608:
    case 609: {
        auto* out = a.pointer<std::uint32_t*>(1);
        if (out == nullptr || (number == 609 && a[0] == 0))
            return status::kInvalidArgument;
        const auto row = number == 608 ? rowOfCodePage(a.u32(0)) : rowOfCodePageName(a.pointer<const char*>(0));
        *out = row.value_or(kNoCodePageRow);
        return row ? status::kSuccess : status::kUnknownCodePage;
    }
    case 610:
        return rowToWide(a);
    case 611:
        return rowToNarrow(a);
    case 2013:
    case 2014:
        return formatTime(a, number == 2013);
    case 2002: {
        auto* out = a.pointer<std::int64_t*>(0);
        if (out == nullptr)
            return status::kInvalidArgument;
        // The platform layer sits below the time source (common/): it reads the system clock itself.
        *out = static_cast<std::int64_t>(std::time(nullptr));
        return status::kSuccess;
    }
    case 2003:
        return brokenDownTime(a);
    case 2010:
        return timeFromBrokenDown(a);
    case 2045: {
        auto* out = a.pointer<std::int64_t*>(0);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = performanceCounter();
        return status::kSuccess;
    }
    case 2046: {
        auto* out = a.pointer<std::uint64_t*>(2);
        if (out == nullptr)
            return status::kInvalidArgument;
        const auto start = static_cast<std::int64_t>(a[0]);
        const auto end = static_cast<std::int64_t>(a[1]);
        // The counter counts nanoseconds.
        *out = end < start ? 0 : static_cast<std::uint64_t>(end - start) / 1000;
        return status::kSuccess;
    }
    case 2110: {
        auto* out = a.pointer<CriticalSection**>(0);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = new (std::nothrow) CriticalSection();
        return status::kSuccess;
    }
    case 2111:
        if (auto* section = a.pointer<CriticalSection*>(0))
            section->mutex.lock();
        return status::kSuccess;
    case 2112:
        if (auto* section = a.pointer<CriticalSection*>(0))
            section->mutex.unlock();
        return status::kSuccess;
    case 2113:
        delete a.pointer<CriticalSection*>(0);
        return status::kSuccess;
    case 2114: {
        auto* section = a.pointer<CriticalSection*>(0);
        return section != nullptr && section->mutex.try_lock() ? status::kSuccess : status::kConversionFailed;
    }
    case 2115: {
        auto* out = a.pointer<ReaderWriterLock**>(0);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = new (std::nothrow) ReaderWriterLock();
        return *out != nullptr ? status::kSuccess : status::kFailure;
    }
    case 2116: {
        auto* lock = a.pointer<ReaderWriterLock*>(0);
        if (lock == nullptr)
            return status::kInvalidArgument;
        delete lock;
        return status::kSuccess;
    }
    case 2117:
    case 2118:
    case 2119:
    case 2085:
    case 2086: {
        auto* lock = a.pointer<ReaderWriterLock*>(0);
        if (lock == nullptr)
            return status::kInvalidArgument;
        const auto self = std::this_thread::get_id();
        switch (number)
        {
        case 2117:
            lock->lock.lock_shared();
            return status::kSuccess;
        case 2118:
            lock->lock.lock();
            lock->owner.store(self);
            return status::kSuccess;
        case 2119:
            if (lock->owner.load() == self)
            {
                lock->owner.store(std::thread::id());
                lock->lock.unlock();
            }
            else
                lock->lock.unlock_shared();
            return status::kSuccess;
        case 2085:
            return lock->lock.try_lock_shared() ? status::kSuccess : status::kFailure;
        default:
            if (!lock->lock.try_lock())
                return status::kFailure;
            lock->owner.store(self);
            return status::kSuccess;
        }
    }
    case 2125: {
        auto* out = a.pointer<ConditionVariable**>(0);
        if (out == nullptr)
            return status::kInvalidArgument;
        *out = new (std::nothrow) ConditionVariable();
        return status::kSuccess;
    }
    case 2126:
        delete a.pointer<ConditionVariable*>(0);
        return status::kSuccess;
    case 2127:
        if (auto* condition = a.pointer<ConditionVariable*>(0))
        {
            if (a[1] != 0)
                condition->condition.notify_all();
            else
                condition->condition.notify_one();
        }
        return status::kSuccess;
    case 2128: {
        auto* condition = a.pointer<ConditionVariable*>(0);
        auto* section = a.pointer<CriticalSection*>(1);
        if (condition == nullptr || section == nullptr)
            return status::kSuccess;
        const auto timeout = static_cast<std::int32_t>(a.u32(2));
        if (timeout < 0)
            condition->condition.wait(section->mutex);
        else
            condition->condition.wait_for(section->mutex, std::chrono::milliseconds(timeout));
        return status::kSuccess;
    }
    case 2023: {
        if (auto* out = a.pointer<std::uint64_t*>(0))
            *out = kHostInterfaceVersion;
        return status::kSuccess;
    }
    case 2062:
        return a[0] == 256 || a[0] == 257 ? status::kSuccess : status::kNotHandled;
    case 2068:
        std::terminate();
    case 2000:
    case 2017:
        return status::kNotHandled;
    default:
        return std::nullopt;
    }
}

}  // namespace korvan_modules_framework
