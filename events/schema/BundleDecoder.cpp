#include "events/schema/BundleDecoder.h"

#include <climits>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include <google/protobuf/arena.h>
#include <google/protobuf/stubs/logging.h>

#include "common/reporting/IReporting.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

namespace
{

// The arena's block allocator has no context of its own: the decode that runs on this thread lends
// it its budget for as long as it decodes.
struct DecodeBudget
{
    std::uint64_t limit;
    std::uint64_t used;
};

thread_local DecodeBudget* decodeBudget = nullptr;

// Thrown by the block allocator past the budget and caught by decode(). The arena takes a block
// before it touches it, so a refused block leaves the arena whole, and what the parse had built
// is freed with it.
struct DecodeBudgetExceeded
{
};

class LentBudget
{
public:
    explicit LentBudget(DecodeBudget& budget) : m_previous(decodeBudget) { decodeBudget = &budget; }
    ~LentBudget() { decodeBudget = m_previous; }

    LentBudget(const LentBudget&) = delete;
    LentBudget& operator=(const LentBudget&) = delete;

private:
    DecodeBudget* m_previous;
};

void* allocateBlock(std::size_t size)
{
    if (DecodeBudget* budget = decodeBudget)
    {
        if (size > budget->limit - budget->used)
            throw DecodeBudgetExceeded{};
        budget->used += size;
    }
    return ::operator new(size);
}

void freeBlock(void* block, std::size_t)
{
    ::operator delete(block);
}

// The library writes a line to stderr for every string of a bundle that is not UTF-8, so an agent
// could fill the service's output at will. A bundle that does not decode is reported by the decoder
// itself; only the library's fatal errors, which end the process, keep their line.
void keepFatalProtobufLinesOnly(google::protobuf::LogLevel level, const char* file, int line, const std::string& text)
{
    if (level == google::protobuf::LOGLEVEL_FATAL)
        std::fprintf(stderr, "protobuf fatal error at %s:%d: %s\n", file, line, text.c_str());
}

}  // namespace

BundleDecoder::BundleDecoder(IReporting& reporting, BundleDecodeLimits limits)
    : m_reporting(reporting), m_limits(limits)
{
    static std::once_flag quietLibrary;
    std::call_once(quietLibrary, [] { google::protobuf::SetLogHandler(&keepFatalProtobufLinesOnly); });
}

BundleDecoder::~BundleDecoder() = default;

BundleDecoder::Result BundleDecoder::decode(std::string_view body)
{
    release();
    Result result = Result::Malformed;
    // The generated parser takes an int size.
    if (body.size() > m_limits.maxBundleSize || body.size() > static_cast<std::size_t>(INT_MAX))
    {
        result = Result::TooLarge;
        m_reporting.error("A bundle of {} bytes is larger than {}.{} ({} bytes)", body.size(),
                          BundleDecodeLimits::kSettingSection, BundleDecodeLimits::kMaxBundleSizeSetting,
                          m_limits.maxBundleSize);
    }
    else
    {
        DecodeBudget budget{m_limits.maxDecodedMemory, 0};
        try
        {
            LentBudget lent(budget);
            google::protobuf::ArenaOptions options;
            options.block_alloc = &allocateBlock;
            options.block_dealloc = &freeBlock;
            m_arena = std::make_unique<google::protobuf::Arena>(options);
            auto* message = google::protobuf::Arena::CreateMessage<pbEvents::EventLog>(m_arena.get());
            // ParseFromArray would check the required fields too, but writes every missing one to
            // standard error: an agent's bundle is not the place to flood it from.
            if (message->ParsePartialFromArray(body.data(), static_cast<int>(body.size())) && message->IsInitialized())
            {
                m_bundle = message;
                return Result::Decoded;
            }
        }
        catch (const DecodeBudgetExceeded&)
        {
            result = Result::TooMuchMemory;
            m_reporting.error("Decoding a bundle of {} bytes needs more memory than {}.{} ({} bytes)", body.size(),
                              BundleDecodeLimits::kSettingSection, BundleDecodeLimits::kMaxDecodedMemorySetting,
                              m_limits.maxDecodedMemory);
        }
        m_arena.reset();
    }
    m_reporting.error("{}", kFailedDecodeLine);
    return result;
}

std::uint64_t BundleDecoder::decodedMemory() const noexcept
{
    return m_bundle ? m_arena->SpaceAllocated() : 0;
}

void BundleDecoder::release() noexcept
{
    m_bundle = nullptr;
    m_arena.reset();
}

}  // namespace bundle
