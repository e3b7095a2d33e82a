#pragma once

#include <stdexcept>

namespace web
{

// A management console call for Probelog logs that failed or never ran.
class ProbelogSourceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace web
