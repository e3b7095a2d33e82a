#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "platform/crashdump/CCrashDumpSupport.h"

namespace platform
{

// What the process's dumps carry besides the crash itself: a fixed header line, a context text the program
// sets (its version, say), its application name and extra memory ranges. There is one per process; the fatal
// signal handler reads it without locking or allocating, so every text lives in a fixed array that is always
// terminated, and each range slot carries a sequence number that is odd while the slot changes.
class CAppCrashDumpSupport final : public CCrashDumpSupport
{
public:
    static constexpr std::size_t kContextCapacity = 256;
    static constexpr std::size_t kNameCapacity = 256;
    static constexpr std::size_t kMaxRanges = 16;
    // What one range may put into a text dump: a larger range is refused.
    static constexpr std::uint32_t kMaxRangeBytes = 64 * 1024;

    static CAppCrashDumpSupport& instance();

    const char* headerText() const noexcept override;
    const char* contextText() const noexcept override { return m_context; }
    const char* applicationName() const noexcept override { return m_name; }

    // Cut to the capacity.
    void setContextText(std::string_view text) noexcept;
    // False for an empty or null range, one larger than kMaxRangeBytes, one already there, or no free slot.
    bool addMemoryRange(const void* address, std::uint32_t size) noexcept;
    // True when the range was there.
    bool removeMemoryRange(const void* address) noexcept;
    // The range at the iterator's index, advancing it; false past the last or with kCrashRangesSkip set.
    // Safe inside a signal handler.
    bool nextMemoryRange(CrashMemoryRangeIterator& iterator, CrashMemoryRange& range) const noexcept override;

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
