/*
 * Holds the texts and memory ranges that a crash dump adds, in storage the signal handler can read
 * at any moment. Writers take the mutex among themselves; the reading side takes none and relies
 * on terminated arrays and on the slots' sequence numbers.
 */
#include "platform/crashdump/CAppCrashDumpSupport.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace platform
{

namespace
{

void crashSupportCopy(std::string_view text, char* out, std::size_t capacity) noexcept
{
    // Capacity must be at least 1, since 0 would wrap here. A text of 300 characters in 256 bytes
    // keeps 255 and a terminator.
    const std::size_t length = text.size() < capacity - 1 ? text.size() : capacity - 1;
    for (std::size_t i = 0; i < length; ++i)
        out[i] = text[i];
    // The last byte stays 0 whatever a reader sees meanwhile.
    for (std::size_t i = length; i < capacity; ++i)
        out[i] = '\0';
}

}  // namespace

CAppCrashDumpSupport& CAppCrashDumpSupport::instance()
{
    static CAppCrashDumpSupport support;
    return support;
}

CAppCrashDumpSupport::CAppCrashDumpSupport() noexcept
{
    std::string fileName;
    try
    {
        // A failed read gives an empty path through the error code, and an exception from building
        // the strings is caught below. Both end in the fallback name, and nothing leaves this
        // noexcept constructor.
        std::error_code error;
        fileName = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    }
    catch (...)
    {
        fileName.clear();
    }
    applicationNameOf(fileName, m_name, sizeof m_name);
}

const char* CAppCrashDumpSupport::headerText() const noexcept
{
    return "*** Korvan crash dump ***";
}

void CAppCrashDumpSupport::setContextText(std::string_view text) noexcept
{
    // Keeps two setters apart only. A handler reading meanwhile may see old and new text mixed,
    // but still terminated.
    const std::lock_guard<std::mutex> lock(m_mutex);
    crashSupportCopy(text, m_context, sizeof m_context);
}

bool CAppCrashDumpSupport::addMemoryRange(const void* address, std::uint32_t size) noexcept
{
    if (address == nullptr || size == 0 || size > kMaxRangeBytes)
        return false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    Slot* free = nullptr;
    for (Slot& slot : m_ranges)
    {
        // Size 0 marks a free slot, so the address counts only in a used one. The same address is
        // refused even with another size.
        if (slot.size.load() != 0 && slot.address.load() == address)
            return false;
        if (free == nullptr && slot.size.load() == 0)
            free = &slot;
    }
    if (free == nullptr)
        return false;
    // Between the two increments the number is odd, for example 2, 3, 4. A reader that meets 3, or
    // sees the number move between its two loads, drops the slot instead of pairing an address
    // with a foreign size.
    free->sequence.fetch_add(1);
    free->address.store(address);
    free->size.store(size);
    free->sequence.fetch_add(1);
    return true;
}

bool CAppCrashDumpSupport::removeMemoryRange(const void* address) noexcept
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (Slot& slot : m_ranges)
    {
        if (slot.size.load() == 0 || slot.address.load() != address)
            continue;
        slot.sequence.fetch_add(1);
        slot.size.store(0);
        slot.address.store(nullptr);
        slot.sequence.fetch_add(1);
        return true;
    }
    return false;
}

bool CAppCrashDumpSupport::nextMemoryRange(CrashMemoryRangeIterator& iterator, CrashMemoryRange& range) const noexcept
{
    if ((iterator.flags & kCrashRangesSkip) != 0)
        return false;
    // Free slots and slots caught changing are passed over: the index counts slots, not ranges.
    while (iterator.index < kMaxRanges)
    {
        // Advanced before the checks, so a slot passed over is not tried again and the walk ends
        // after at most kMaxRanges steps, without waiting for a writer.
        const Slot& slot = m_ranges[iterator.index++];
        const std::uint32_t before = slot.sequence.load();
        const void* address = slot.address.load();
        const std::uint32_t size = slot.size.load();
        if ((before & 1) != 0 || slot.sequence.load() != before || address == nullptr || size == 0)
            continue;
        range.address = address;
        range.size = size;
        return true;
    }
    return false;
}

void CAppCrashDumpSupport::applicationNameOf(std::string_view fileName, char* out, std::size_t capacity) noexcept
{
    // Without a point, find gives npos and the whole name is kept. "server.bin.old" becomes
    // "server"; ".hidden" leaves nothing and takes the fallback.
    const std::size_t point = fileName.find('.');
    const std::string_view name = fileName.substr(0, point);
    crashSupportCopy(name.empty() ? std::string_view("korvan") : name, out, capacity);
}

}  // namespace platform
