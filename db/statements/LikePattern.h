#pragma once

#include <string>
#include <string_view>

namespace dbc
{

// "%", "@", "[" and "_" preceded by "@", for LIKE patterns with ESCAPE '@'.
std::string escapeLikePattern(std::string_view text);

}  // namespace dbc
