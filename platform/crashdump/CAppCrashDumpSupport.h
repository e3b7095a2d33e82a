#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace platform
{

// A range of the process's own memory that a dump carries beside what it always holds.
struct CrashMemoryRange
{
    const void* address = nullptr;
    std::uint32_t size = 0;
};

// Walks the extra ranges; a set kCrashRangesSkip flag ends the walk before the first.
struct CrashMemoryRangeIterator
{
    std::uint32_t flags = 0;
    std::size_t index = 0;
};
inline constexpr std::uint32_t kCrashRangesSkip = 0x2;

// What the process's dumps carry besides the crash itself: a fixed header line, a context text the program
// sets (its version, say), its application name and extra memory ranges. There is one per process; the fatal
// signal handler reads it without locking or allocating, so every text lives in a fixed array that is always
// terminated, and each range slot carries a sequence number that is odd while the slot changes.
class CAppCrashDumpSupport
{
public:
    static constexpr std::size_t kContextCapacity = 256;
    static constexpr std::size_t kNameCapacity = 256;
    static constexpr std::size_t kMaxRanges = 16;
    // What one range may put into a text dump: a larger range is refused.
    static constexpr std::uint32_t kMaxRangeBytes = 64 * 1024;

    static CAppCrashDumpSupport& instance();

    const char* headerText() const noexcept;
    const char* contextText() const noexcept { return m_context; }
    const char* applicationName() const noexcept { return m_name; }

    // Cut to the capacity.
    void setContextText(std::string_view text) noexcept;
    // False for an empty or null range, one larger than kMaxRangeBytes, one already there, or no free slot.
    bool addMemoryRange(const void* address, std::uint32_t size) noexcept;
    // True when the range was there.
    bool removeMemoryRange(const void* address) noexcept;
    // The range at the iterator's index, advancing it; false past the last or with kCrashRangesSkip set.
    // Safe inside a signal handler.
    bool nextMemoryRange(CrashMemoryRangeIterator& iterator, CrashMemoryRange& range) const noexcept;

    // The running program's file name without its extension (cut at its first point); "korvan" when it cannot
    // be read.
    static void applicationNameOf(std::string_view fileName, char* out, std::size_t capacity) noexcept;

private:
    CAppCrashDumpSupport() noexcept;

    struct Slot
    {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<const void*> address{nullptr};
        std::atomic<std::uint32_t> size{0};
    };

    std::mutex m_mutex;
    char m_context[kContextCapacity] = {};
    char m_name[kNameCapacity] = {};
    Slot m_ranges[kMaxRanges];
};

}  // namespace platform
