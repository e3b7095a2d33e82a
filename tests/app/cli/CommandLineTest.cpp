#include <gtest/gtest.h>

#include <boost/program_options.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/EnvironmentalVariables.h"
#include "common/reporting/IReporting.h"

namespace
{

namespace po = boost::program_options;

std::optional<std::string> parseError(std::vector<std::string> arguments, po::variables_map& vm)
{
    arguments.insert(arguments.begin(), "VqServer");
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    auto options = cli::makeOptionsDescription();
    try
    {
        cli::parseCommandLine(static_cast<int>(argv.size()), argv.data(), *options, vm);
    }
    catch (const std::exception& e)
    {
        return std::string(e.what());
    }
    return std::nullopt;
}

TEST(CommandLine, ShortFormsPrefixesAndConflicts)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string present;  // the option the line selects, when it parses
        std::string error;    // the error, when it does not
    };
    const Case cases[] = {
        {{"-h"}, "stop", ""},
        {{"--telemetry"}, "telemetryId", ""},
        {{"--install"}, "install", ""},
        {{"-i", "-s"}, "start", ""},
        {{"--wait", "0"}, "wait", ""},
        {{"-n", "Other"}, "name", ""},
        {{"--help", "--wait", "3"}, "help", ""},
        {{"--start", "--stop"}, "", "Found at least two conflicting options: 'start' and 'stop'"},
        {{"--install", "--uninstall"}, "", "Found at least two conflicting options: 'install' and 'uninstall'"},
        {{"--schedule", "--installOrSchedule"},
         "",
         "Found at least two conflicting options: 'installOrSchedule' and 'schedule'"},
        {{"-w", "10", "-k"}, "", "Found at least two conflicting options: 'wait' and 'key'"},
        {{"--ins"}, "", "ambiguous"},
    };
    for (const Case& c : cases)
    {
        po::variables_map vm;
        std::optional<std::string> error = parseError(c.arguments, vm);
        if (c.error.empty())
        {
            EXPECT_FALSE(error) << c.arguments[0] << ": " << error.value_or("");
            EXPECT_EQ(vm.count(c.present), 1u) << c.arguments[0];
        }
        else
        {
            ASSERT_TRUE(error) << c.arguments[0];
            EXPECT_NE(error->find(c.error), std::string::npos) << *error;
        }
    }
}

class MapEnvironment : public utils::IEnvironmentalVariables
{
public:
    std::map<std::string, std::string> values;
    std::string getVariable(const std::string& name) const override
    {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
    std::vector<std::string> listPrefixed(const std::string&) const override { return {}; }
};

TEST(CommandLine, OptionValuesAndTheServiceName)
{
    po::variables_map vm;
    ASSERT_FALSE(parseError({"--wait", "5", "--dbms", "mysql"}, vm));
    // A value of another type than text is not a text option.
    EXPECT_EQ(utils::findWideOption(vm, "wait"), std::nullopt);
    EXPECT_EQ(utils::findWideOption(vm, "name"), std::nullopt);
    EXPECT_EQ(utils::findWideOption(vm, "dbms"), "mysql");
    EXPECT_EQ(utils::findDbmsOption(vm), 0);

    po::variables_map microsoft;
    ASSERT_FALSE(parseError({"--dbms", "MICROSOFTSQL"}, microsoft));
    EXPECT_EQ(utils::findDbmsOption(microsoft), 1);
    po::variables_map unknown;
    ASSERT_FALSE(parseError({"--dbms", "MSSQL"}, unknown));
    EXPECT_THROW(
        {
            try
            {
                utils::findDbmsOption(unknown);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Invalid DBMS MSSQL");
                throw;
            }
        },
        std::runtime_error);

    MapEnvironment environment;
    utils::ConfigurationManager configuration(DummyIReporting::instance(),
                                              std::filesystem::path("/nonexistent/vq-cli.ini"),
                                              utils::ConfigurationManager::Role::Server, nullptr,
                                              std::filesystem::path("/nonexistent/vq-cli.policy.ini"), &environment);
    EXPECT_EQ(utils::resolveServiceName(configuration, "Server", vm, "VqServerSvc"), "VqServerSvc");
    environment.values["VQ_Server_Name"] = "Configured";
    EXPECT_EQ(utils::resolveServiceName(configuration, "Server", vm, "VqServerSvc"), "Configured");
    po::variables_map named;
    ASSERT_FALSE(parseError({"--name", "Given"}, named));
    EXPECT_EQ(utils::resolveServiceName(configuration, "Server", named, "VqServerSvc"), "Given");
}

}  // namespace
