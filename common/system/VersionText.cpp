#include "common/system/VersionText.h"

#include <sstream>

#include <boost/program_options/options_description.hpp>
#include <fmt/format.h>

namespace utils
{

namespace
{

constexpr int kVersionMajor = 3;
constexpr int kVersionMinor = 2;
constexpr int kVersionBuild = 6164;

#if defined(__clang__)
constexpr const char* kCompilerName = "Clang";
#elif defined(__GNUC__)
constexpr const char* kCompilerName = "GCC";
#else
constexpr const char* kCompilerName = "C++";
#endif

#ifdef VQ_NPM_VERSION
constexpr const char* kNpmVersion = VQ_NPM_VERSION;
#else
// The web console is built apart from this program; without its tool chain's version the line says so.
constexpr const char* kNpmVersion = "unknown";
#endif

}  // namespace

std::string formatVersionBanner(std::string_view productName)
{
    return fmt::format("{} v{}.{}.{} ({} {})", productName, kVersionMajor, kVersionMinor, kVersionBuild, __DATE__,
                       __TIME__);
}

std::string formatVersionText(std::string_view productName)
{
    return fmt::format("{}\n{}\n{}", formatVersionBanner(productName),
                       fmt::format("Compiled with: {} Version {}", kCompilerName, __VERSION__),
                       fmt::format("Npm Version: {}", kNpmVersion));
}

std::string formatHelpText(std::string_view programName, const boost::program_options::options_description& options)
{
    std::ostringstream printed;
    printed << options;
    return fmt::format("{}\n\n{}", formatVersionText(programName), printed.str());
}

}  // namespace utils
