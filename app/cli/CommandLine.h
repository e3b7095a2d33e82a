#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace boost::program_options
{
class options_description;
class variables_map;
}  // namespace boost::program_options

namespace utils
{
class ConfigurationManager;
}

namespace service
{
class ApplicationHolder;
class IServerAssembly;
class ServiceAdministration;
}  // namespace service

namespace cli
{

// What the command line works with; tests give their own parts.
struct CommandLineContext
{
    service::IServerAssembly& assembly;
    service::ApplicationHolder& holder;
    // The administrative operations over the settings of the built configuration.
    std::function<std::unique_ptr<service::ServiceAdministration>(const utils::ConfigurationManager&)> administration;
    // The telemetry identification's text; empty gives this machine's, computed without a configuration.
    std::function<std::string()> telemetryId;
    std::FILE* out = stdout;
};

// The options of the program, as the help text lists them.
std::unique_ptr<boost::program_options::options_description> makeOptionsDescription();

// Parses and checks the command line; throws the parser's errors and std::logic_error for conflicting options.
void parseCommandLine(int argc, const char* const* argv, const boost::program_options::options_description& options,
                      boost::program_options::variables_map& variables);

// The command-line mode: 0 on success, -1 on any failure.
int runFromCommandLine(int argc, const char* const* argv, CommandLineContext& context);

}  // namespace cli

namespace utils
{

// The value of a text option; empty when absent or of another type.
std::optional<std::string> findWideOption(const boost::program_options::variables_map& variables,
                                          const std::string& name);
// The "dbms" option as a database kind; throws "Invalid DBMS {}" for an unknown name.
std::optional<int> findDbmsOption(const boost::program_options::variables_map& variables);
// The "name" option, else the section's "Name" setting, else the default.
std::string resolveServiceName(const ConfigurationManager& configuration, std::string_view section,
                               const boost::program_options::variables_map& variables, std::string_view defaultName);

}  // namespace utils
