#pragma once

#include <string>
#include <string_view>

namespace boost::program_options
{
class options_description;
}

namespace utils
{

// "{product} v3.2.6164 (build date and time)".
std::string formatVersionBanner(std::string_view productName);
// The banner, the compiler line and the web console tool chain line.
std::string formatVersionText(std::string_view productName);
// The version text of the program, an empty line and the options as Boost.Program_options prints them.
std::string formatHelpText(std::string_view programName, const boost::program_options::options_description& options);

}  // namespace utils
