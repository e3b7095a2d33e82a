#pragma once

#include <string>

namespace web
{

// The "Content-Disposition" value of a download named by a stored object's name: "attachment" with a plain
// "filename" in which anything but printable ASCII, quotes, backslashes and path separators became '_', and
// the exact UTF-8 name in "filename*" (RFC 6266, percent-encoded).
std::string attachmentDisposition(const std::string& fileName);

}  // namespace web
