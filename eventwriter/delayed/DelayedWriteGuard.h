#pragma once

#include <functional>

class IReporting;

namespace eventwriter
{

// Runs one write of a delayed writer so that nothing escapes it: a database error is logged with its
// statement, any other error at Error level as "<message>. <error text>". True when the write ended
// normally.
bool runDelayedWrite(IReporting& reporting, const char* message, const std::function<void()>& write) noexcept;

}  // namespace eventwriter
