#pragma once

#include <stdexcept>
#include <string>

namespace http
{

// A message that the HTTP parser refused.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace http
