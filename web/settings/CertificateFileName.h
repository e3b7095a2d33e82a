#pragma once

#include <string_view>

namespace web
{

// Whether an uploaded certificate may be stored under this name: letters, digits, white space and
// "_ = - . ," only, ending in ".pfx" or ".der" (any case), and no "..". Such a name never leaves the folder
// it is written into.
bool isValidCertificateFileName(std::string_view name);

}  // namespace web
