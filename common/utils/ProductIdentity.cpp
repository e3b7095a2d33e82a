#include "common/utils/ProductIdentity.h"

namespace utils
{

std::string_view shortVersion(std::string_view fullVersion)
{
    const std::size_t lastDot = fullVersion.rfind('.');
    std::string_view version = lastDot == std::string_view::npos ? fullVersion : fullVersion.substr(0, lastDot);
    return version.substr(0, 10);
}

std::string_view productVersion()
{
    // Computed once; a static local is initialised thread-safely and the view refers to static storage.
    static const std::string_view version = shortVersion(kProductFullVersion);
    return version;
}

std::string_view productDisplayName()
{
    return "Korvan Sentivar";
}

}  // namespace utils
