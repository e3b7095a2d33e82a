#pragma once

#include <string>
#include <string_view>

namespace utils
{

// Percent-encodes the part of a URL before its query ('?', else the fragment '#'): blanks, the
// characters " % & < > [ \ ] ^ ` { | } and every byte from 0x80 become %XX (upper-case digits). The
// query or fragment is kept as it is.
std::string escapeUrl(std::string_view url);

}  // namespace utils
