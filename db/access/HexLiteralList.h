#pragma once

#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace da
{

// The UUIDs as the IN list of a binary(16) column: each "0x" and its 16 bytes in storage order as 32
// upper-case hexadecimal digits, joined by ","; no UUID gives the empty text. Only bytes reach the
// statement text, never text from outside.
std::string formatHexLiteralList(const std::vector<boost::uuids::uuid>& uuids);

}  // namespace da
