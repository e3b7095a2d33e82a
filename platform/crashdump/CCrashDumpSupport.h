#pragma once

#include <cstddef>
#include <cstdint>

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

// What the fatal-signal handler asks of the process while it writes a dump. The handler calls these from
// the signal context: an implementation neither locks nor allocates in them, and its texts stay valid and
// terminated for the process's life.
class CCrashDumpSupport
{
public:
    virtual ~CCrashDumpSupport() = default;

    virtual const char* contextText() const noexcept = 0;
    virtual const char* headerText() const noexcept = 0;
    virtual const char* applicationName() const noexcept = 0;
    // Whether a dump is written at all; the handler still lets the signal end the process when not.
    virtual bool writesDumps() const noexcept { return true; }
    // The range at the iterator's index, advancing it; without extra ranges there is none.
    virtual bool nextMemoryRange(CrashMemoryRangeIterator&, CrashMemoryRange&) const noexcept { return false; }

protected:
    CCrashDumpSupport() = default;
    CCrashDumpSupport(const CCrashDumpSupport&) = delete;
    CCrashDumpSupport& operator=(const CCrashDumpSupport&) = delete;
};

}  // namespace platform
