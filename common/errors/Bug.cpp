#include "common/errors/Bug.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "common/errors/DomainError.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"

// VQ_BROKEN_INVARIANTS_ABORT is set for this file alone by common/CMakeLists.txt in the test builds.

namespace utils
{

namespace
{
#ifdef VQ_BROKEN_INVARIANTS_ABORT
std::atomic<bool> g_brokenInvariantsAbort{true};
#else
std::atomic<bool> g_brokenInvariantsAbort{false};
#endif
}  // namespace

bool brokenInvariantsAbort() noexcept
{
    return g_brokenInvariantsAbort.load(std::memory_order_relaxed);
}

ReleaseInvariantHandling::ReleaseInvariantHandling() noexcept : m_before(g_brokenInvariantsAbort.exchange(false)) {}

ReleaseInvariantHandling::~ReleaseInvariantHandling()
{
    g_brokenInvariantsAbort.store(m_before);
}

void reportBrokenInvariant(const char* file, int line, const char* condition, std::string_view message) noexcept
{
    try
    {
        if (const std::shared_ptr<IReporting> sink = processReporting())
            sink->log(Critical, "Broken invariant at {}:{}: {} ({})", file, line, message, condition);
    }
    catch (...)
    {
        // Logging failed: the abort below, or the caller's handling in release builds, still follows.
    }
    if (brokenInvariantsAbort())
        std::abort();
}

void failBrokenInvariant(const char* file, int line, const char* condition)
{
    reportBrokenInvariant(file, line, condition, "assertion failed");
    throw DomainError(ErrorCode::Internal, "Internal error", fmt::format("{}:{}: {}", file, line, condition));
}

}  // namespace utils
