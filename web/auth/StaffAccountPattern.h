#pragma once

#include <memory>

#include <boost/regex.hpp>

class IReporting;
namespace utils
{
class ConfigurationManager;
}

namespace web
{

// The default patterns of the maker's staff accounts for the console's and the identity server's users.
constexpr const char* kDefaultStaffNamePattern = R"(.+ \(QOL\))";
constexpr const char* kDefaultStaffEmailPattern = R"([^@\s]+@(qol\.)?sentivar\.com)";

// The pattern of a staff-account setting (Perl syntax, matched against a whole name or address), the
// default when it is not set. std::runtime_error "Unable to configure <path>" when it does not compile.
std::shared_ptr<const boost::regex> readStaffAccountPattern(IReporting& reporting,
                                                            const utils::ConfigurationManager& configuration,
                                                            const char* path, const char* defaultPattern);

}  // namespace web
