#pragma once

#include <stdexcept>

namespace utils
{

// A periodic task cannot be scheduled as asked; the task is then not added.
class PeriodicTaskStartError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace utils
