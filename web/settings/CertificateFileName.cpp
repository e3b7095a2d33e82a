/*
 * Checks an uploaded certificate's file name against a fixed pattern.
 */
#include "web/settings/CertificateFileName.h"

#include <regex>
#include <string>

namespace web
{

bool isValidCertificateFileName(std::string_view name)
{
    // The pattern alone would accept "a..pfx", so double dots are refused first.
    if (name.find("..") != std::string_view::npos)
        return false;
    static const std::regex pattern(R"(^[a-z0-9_=\s\-\.,]+\.(pfx|der)$)", std::regex::ECMAScript | std::regex::icase);
    return std::regex_match(std::string(name), pattern);
}

}  // namespace web
