#include "eventwriter/SqlWriterError.h"

#include <boost/stacktrace.hpp>
#include <fmt/format.h>

namespace eventwriter
{

void throwSqlWriterError(const std::string& message)
{
    // One frame a line, as the stack formatter prints it; this function's own frame is left out.
    const std::string stack = boost::stacktrace::to_string(boost::stacktrace::stacktrace(1, 64));
    throw SqlWriterError(fmt::format("{} at {} ", message, stack));
}

}  // namespace eventwriter
