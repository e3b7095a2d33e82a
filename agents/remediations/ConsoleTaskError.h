#pragma once

#include <stdexcept>

namespace remediations
{

// The management console refused or failed a request; the text is the console's.
class ConsoleTaskError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace remediations
