#pragma once

#include <string_view>

namespace http
{

// The status line an HTTP reply starts with, "\r\n" included. The view points into a constant that
// lives as long as the process. A code without a line of its own gets the 500 line.
std::string_view statusLine(int statusCode);

}  // namespace http
