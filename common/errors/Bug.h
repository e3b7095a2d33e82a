#pragma once

#include <string_view>

namespace utils
{

// True in the builds that tests run (CiTest, Debug): a broken invariant aborts there, so the test that
// reached it fails on the spot. In release builds it is logged and the server goes on.
bool brokenInvariantsAbort() noexcept;

// While it lives, broken invariants are handled as in release builds (logged, then the caller goes on or
// DomainError(Internal) is thrown), so a test build can check that handling too.
class ReleaseInvariantHandling
{
public:
    ReleaseInvariantHandling() noexcept;
    ~ReleaseInvariantHandling();
    ReleaseInvariantHandling(const ReleaseInvariantHandling&) = delete;
    ReleaseInvariantHandling& operator=(const ReleaseInvariantHandling&) = delete;

private:
    bool m_before;
};

// Logs "Broken invariant at file:line: message (condition)" at Critical into the process's sink and, in the
// builds above, aborts. Never throws.
void reportBrokenInvariant(const char* file, int line, const char* condition, std::string_view message) noexcept;

// The same, for code that cannot go on past the invariant: in release builds it then throws
// DomainError(Internal), which the caller's boundary turns into a 500 or a logged failure.
[[noreturn]] void failBrokenInvariant(const char* file, int line, const char* condition);

}  // namespace utils

// A state the code never means to reach: logs it (and aborts in test builds); the value is the condition,
// so the caller handles the broken case in release builds: `if (VQ_BUG_IF(count < 0, "negative count")) return;`.
#define VQ_BUG_IF(condition, message)                                                                                  \
    (static_cast<bool>(condition) ? (::utils::reportBrokenInvariant(__FILE__, __LINE__, #condition, (message)), true)  \
                                  : false)

// What the following code relies on: logs a violation (and aborts in test builds); in release builds it
// throws DomainError(Internal) instead of running on with the broken state.
#define VQ_ASSERT(condition)                                                                                           \
    (static_cast<bool>(condition) ? static_cast<void>(0) : ::utils::failBrokenInvariant(__FILE__, __LINE__, #condition))
