#include "events/parser/ProcessInfoBuilder.h"

#include <exception>
#include <string>
#include <utility>

#include "common/memory/LoggingMemoryResource.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "events/model/ProcessInfo.h"
#include "events/reporters/LogLineText.h"

namespace events
{

// Helpers of this file only, in a namespace of their own: the unity build compiles the folder's
// sources together.
namespace process_info_builder
{

constexpr std::uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr std::uint64_t kGoldenRatio = 0x9E3779B9ULL;
constexpr std::uint64_t kMixMultiplier = 0x0E9846AF9B1A615DULL;

// Each step can be undone (the multiplier is odd), so different inputs never collide here. Zero
// maps to zero.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 32;
    x *= kMixMultiplier;
    x ^= x >> 32;
    x *= kMixMultiplier;
    x ^= x >> 28;
    return x;
}

// The added constant keeps a zero seed with a zero value from staying zero.
std::uint64_t combine(std::uint64_t seed, std::uint64_t value)
{
    return mix(seed + kGoldenRatio + value);
}

// A byte range hashed four bytes at a time, little-endian, with a final word that carries the
// leftover bytes and a 0x01 marker after them (so trailing zero bytes still count).
std::uint64_t hashBytes(const std::uint8_t* bytes, std::size_t size)
{
    std::uint64_t seed = 0;
    for (; size >= 4; bytes += 4, size -= 4)
        seed = combine(seed, std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
                                 std::uint32_t{bytes[3]} << 24);
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < size; ++i)
        last |= std::uint32_t{bytes[i]} << (8 * i);
    // At most three bytes are left, so the shift is 24 or less. Leftover AA BB gives 0x0001BBAA; a
    // 20-byte digest leaves none, and the last word is just 1.
    last |= std::uint32_t{1} << (8 * size);
    return combine(seed, last);
}

std::string fileNameOf(const ProcessInfo& process)
{
    return reporters::escapeLineBreaks(utils::toUtf8(process.imagePath.fileName()));
}

}  // namespace process_info_builder

ProcessInfoBuilder::ProcessInfoBuilder(IReporting& reporting, int maxProcessDepth, bool synthesiseIdentifiers)
    : m_reporting(reporting), m_maxProcessDepth(maxProcessDepth), m_synthesiseIdentifiers(synthesiseIdentifiers)
{
}

ProcessInfoBuilder::~ProcessInfoBuilder() = default;

ProcessInfo& ProcessInfoBuilder::beginProcess(std::uint32_t pid)
{
    m_process = std::allocate_shared<ProcessInfo>(vqalloc::track::LoggingAllocator<ProcessInfo>{});
    m_process->pid = pid;
    m_process->uniqueIdentifier = pid;
    return *m_process;
}

ProcessInfo& ProcessInfoBuilder::beginProcess(std::pmr::memory_resource& resource, std::uint32_t pid)
{
    // The object and its reference counts share one block from `resource`, which must therefore
    // outlive every pointer to the process, not just this builder.
    m_process = std::allocate_shared<ProcessInfo>(std::pmr::polymorphic_allocator<ProcessInfo>(&resource));
    m_process->pid = pid;
    m_process->uniqueIdentifier = pid;
    return *m_process;
}

void ProcessInfoBuilder::linkParent(const std::shared_ptr<ProcessInfo>& parent)
{
    if (!m_process)
        return;
    try
    {
        // Goes first because it may throw: a refused process is then never added to the parent's
        // children.
        m_process->setParent(parent, m_maxProcessDepth);
        parent->addChild(m_process);
    }
    catch (const std::exception& e)
    {
        // Also undoes a link that setParent made before addChild threw.
        m_process->parent.reset();
        // Checked before the names are converted, so a muted level costs no text work.
        if (!m_reporting.passes(Info))
            return;
        std::string parentPart;
        if (parent)
            parentPart = fmt::format(", Parent: '{}' ({})", process_info_builder::fileNameOf(*parent), parent->pid);
        m_reporting.info("{}. Process: '{}' ({}){}", e.what(), process_info_builder::fileNameOf(*m_process),
                         m_process->pid, parentPart);
    }
}

std::shared_ptr<ProcessInfo> ProcessInfoBuilder::takeProcess()
{
    return std::exchange(m_process, nullptr);
}

std::int64_t
ProcessInfoBuilder::synthesiseUniqueId(std::uint32_t pid, utils::TimePoint startTime,
                                       const std::optional<utils::UniqueModuleIdentifier::Sha1Digest>& sha1,
                                       const ProcessInfo* parent)
{
    std::uint64_t h = process_info_builder::kFnvOffsetBasis;
    auto ticks = static_cast<std::uint64_t>(startTime.time_since_epoch().count());
    // Takes the ticks lowest byte first by shifting, so the result does not depend on the
    // machine's byte order.
    for (int i = 0; i < 8; ++i, ticks >>= 8)
    {
        h ^= ticks & 0xFF;
        h *= process_info_builder::kFnvPrime;
    }
    h = process_info_builder::combine(h, pid);
    // A missing digest skips the step altogether instead of hashing a placeholder.
    if (sha1)
        h = process_info_builder::combine(h, process_info_builder::hashBytes(sha1->data(), sha1->size()));
    std::uint64_t depth = 0;
    // Counts `parent` itself: a parent with two ancestors gives 3. The loop ends only because the
    // chain has no cycle.
    for (const ProcessInfo* ancestor = parent; ancestor != nullptr; ancestor = ancestor->parent.get())
        ++depth;
    h = process_info_builder::combine(h, depth);
    // Keeps all 64 bits, so identifiers can be negative.
    return static_cast<std::int64_t>(h);
}

}  // namespace events
