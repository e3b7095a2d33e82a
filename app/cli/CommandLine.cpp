#include "app/cli/CommandLine.h"

#include <array>
#include <stdexcept>

#include <boost/program_options.hpp>
#include <fmt/format.h>

#include "app/cli/ConsoleWait.h"
#include "app/service/ApplicationHolder.h"
#include "app/service/IServerAssembly.h"
#include "app/service/ServiceAdministration.h"
#include "cloud/telemetry/ServerIdentification.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/system/VersionText.h"
#include "db/statements/ConnectionSettingsLoader.h"
#include "platform/TraceProvider.h"

namespace po = boost::program_options;

namespace cli
{

namespace
{

constexpr const char* ProgramName = "VqServer";
constexpr const char* DefaultServiceName = "VqServerSvc";

const std::array<std::array<const char*, 5>, 2> ServiceConflicts = {{
    {"install", "installOrSchedule", "schedule", "stop", "uninstall"},
    {"start", "installOrSchedule", "schedule", "stop", "uninstall"},
}};

void checkConflicts(const po::variables_map& variables, const char* const* names, std::size_t count)
{
    auto given = [&](const char* name) {
        auto it = variables.find(name);
        return it != variables.end() && !it->second.defaulted();
    };
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
            if (given(names[i]) && given(names[j]))
                throw std::logic_error(
                    fmt::format("Found at least two conflicting options: '{}' and '{}'", names[i], names[j]));
}

void print(std::FILE* out, const std::string& text)
{
    std::fputs(text.c_str(), out);
}

int runInConsole(CommandLineContext& context, const service::ServerObjectsPtr& objects, const po::variables_map& vm)
{
    platform::TraceProviderGuard traceProvider;
    IReporting& reporting = *objects->reporting();
    reporting.info("Starting VqServer ...");

    service::ApplicationFlags flags;
    flags.talisoUsers = vm.count("talisoUsers") > 0;
    flags.talisoGroups = vm.count("talisoGroups") > 0;
    flags.talisoLogs = vm.count("talisoLogs") > 0;
    flags.mockCloud = vm.count("mockCloud") > 0;
    flags.mockGroups = vm.count("mockGroups") > 0;
    flags.dumpRest = vm.count("dumpRest") > 0;
    flags.scheduler = vm.count("disableScheduler") == 0;
    flags.showScheduledTasks = vm.count("showScheduledTasks") > 0;
    flags.fixPartitions = vm.count("disableFixPartitions") == 0;

    bool assembled = context.assembly.canCreateApplication();
    int code = service::ApplicationReady;
    if (assembled)
        code = context.holder.create(context.assembly, objects, flags);
    else
        reporting.error("The application is not assembled yet: VqServer runs without it until it is stopped");

    if (code == service::ApplicationReady)
    {
        utils::setThreadName(0, "Server CLI");
        bool started = !assembled || context.holder.start({});
        if (started)
        {
            if (vm.count("waitForSignals"))
            {
                print(context.out, "\nServer running...\n");
                std::fflush(context.out);
                waitForSignals();
            }
            else if (vm.count("key") || !vm.count("wait") || vm["wait"].as<std::uint32_t>() == 0)
            {
                print(context.out, "\nServer running... Press any key to stop the server\n");
                std::fflush(context.out);
                waitForKeyPress();
            }
            else
            {
                std::uint32_t seconds = vm["wait"].as<std::uint32_t>();
                print(context.out, fmt::format("\nWaiting {} seconds...\n", seconds));
                std::fflush(context.out);
                waitForSeconds(seconds);
            }
        }
        context.holder.stop(service::StopKind::Final);
        reporting.info("VqServer has stopped");
    }
    context.holder.destroy();
    platform::unregisterTraceProvider();
    return code == service::ApplicationReady ? 0 : -1;
}

int runServiceAction(CommandLineContext& context, const service::ServerObjectsPtr& objects, const po::variables_map& vm,
                     bool& handled)
{
    handled = true;
    std::string name = utils::resolveServiceName(objects->configuration(), "Server", vm, DefaultServiceName);
    auto result = [](bool ok) { return ok ? 0 : -1; };
    auto administration = [&] { return context.administration(objects->configuration()); };
    if (vm.count("install"))
    {
        auto admin = administration();
        if (!admin->installService(name))
            return -1;
        if (vm.count("start"))
            return result(admin->startService(name));
        return 0;
    }
    if (vm.count("uninstall"))
        return result(administration()->uninstallService(name));
    if (vm.count("installOrSchedule"))
        return result(administration()->installOrScheduleService(name));
    if (vm.count("schedule"))
        return result(administration()->scheduleServiceInstall(name));
    if (vm.count("start"))
        return result(administration()->startService(name));
    if (vm.count("stop"))
        return result(administration()->stopService(name));
    handled = false;
    return 0;
}

}  // namespace

std::unique_ptr<po::options_description> makeOptionsDescription()
{
    auto options = std::make_unique<po::options_description>("usage", 80, 40);
    options->add_options()("help", "shows this description")("install,i", "installs Korvan Sentivar Server service")(
        "start,s", "starts the server service, can be used together with install")(
        "stop,h", "stops the server service")("uninstall,u", "uninstalls the server service")(
        "databaseSchemasCreate,x", "perform following: [re]create database, rules and exclusions")(
        "databaseTablesUpdate,z", "updates database if present otherwise works as databaseSchemasCreate option")(
        "installOrSchedule", "tries to install Korvan Sentivar Server service, and in case of failure schedules the "
                             "installation to next reboot")(
        "schedule", "schedules installation of Korvan Sentivar Server service to next reboot")(
        "name,n", po::value<std::string>()->value_name("ServiceName"),
        "use specified service name")("wait,w", po::value<std::uint32_t>()->value_name("Seconds"),
                                      "waits number of seconds")("key,k", "waits until any key is pressed")(
        "waitForSignals", "runs until the interrupt or termination signal arrives")(
        "config,c", po::value<std::string>()->value_name("FileName"), "uses specified configuration file")(
        "mockCloud,m", "use simple test(offline, ini) cloud implementation instead of normal, DOESN'T WORK with "
                       "service")("mockGroups,g", "loads groups from the configuration file")(
        "dumpRest,d", "dumps REST interface to text file ")(
        "talisoUsers", "uses Korvan Orvel Server for users authentication")("talisoGroups",
                                                                            "retrieve groups from Korvan Orvel Server")(
        "talisoLogs", "enable alarms logging and auditing to Korvan Orvel Server")("disableScheduler",
                                                                                   "disable scheduler")(
        "showScheduledTasks", "shows scheduled tasks")("disableFixPartitions", "disable fixing partitions on startup")(
        "dbms", po::value<std::string>()->value_name("DbmsName"), "force database to work with [MySQL/MicrosoftSQL]")(
        "telemetryId", "prints telemetry ID assigned to this machine");
    return options;
}

void parseCommandLine(int argc, const char* const* argv, const po::options_description& options,
                      po::variables_map& variables)
{
    po::store(po::parse_command_line(argc, argv, options), variables);
    for (const auto& group : ServiceConflicts)
        checkConflicts(variables, group.data(), group.size());
    const char* waits[] = {"wait", "key"};
    checkConflicts(variables, waits, 2);
    po::notify(variables);
}

int runFromCommandLine(int argc, const char* const* argv, CommandLineContext& context)
{
    std::unique_ptr<po::options_description> options = makeOptionsDescription();
    po::variables_map vm;
    try
    {
        parseCommandLine(argc, argv, *options, vm);
    }
    catch (const std::exception& e)
    {
        print(context.out, fmt::format("{}\n\n{}", e.what(), utils::formatHelpText(ProgramName, *options)));
        return -1;
    }
    if (vm.count("help"))
    {
        print(context.out, utils::formatHelpText(ProgramName, *options));
        return 0;
    }
    if (vm.count("telemetryId"))
    {
        // Nothing else is built for it: the identification needs no configuration, database or sink.
        print(context.out,
              context.telemetryId ? context.telemetryId() : telemetry::computeServerIdentification(nullptr).machineId);
        return 0;
    }

    // A console run blocks the stop signals before the essential objects start the first threads of the server,
    // so that the signals reach the waiting thread; the service operations stay interruptible.
    bool serviceAction = false;
    for (const char* action : {"install", "uninstall", "installOrSchedule", "schedule", "start", "stop"})
        serviceAction = serviceAction || vm.count(action) > 0;
    if (!serviceAction)
        blockStopSignals();

    try
    {
        service::EssentialsRequest request;
        request.consoleMode = true;
        if (auto config = utils::findWideOption(vm, "config"))
            request.configFile = std::filesystem::path(*config);
        request.databaseAction = vm.count("databaseSchemasCreate")  ? service::DatabaseActionCreate
                                 : vm.count("databaseTablesUpdate") ? service::DatabaseActionUpdate
                                                                    : service::DatabaseActionNone;
        if (auto dbms = utils::findDbmsOption(vm))
            request.dbms = static_cast<dbc::EDbmsType>(*dbms);
        service::ServerObjectsPtr objects = context.assembly.buildEssentials(request);

        bool handled = false;
        int result = runServiceAction(context, objects, vm, handled);
        if (handled)
            return result;
        return runInConsole(context, objects, vm);
    }
    catch (const std::exception& e)
    {
        print(context.out, e.what());
        return -1;
    }
}

}  // namespace cli

namespace utils
{

std::optional<std::string> findWideOption(const po::variables_map& variables, const std::string& name)
{
    auto it = variables.find(name);
    if (it == variables.end())
        return std::nullopt;
    try
    {
        return it->second.as<std::string>();
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::optional<int> findDbmsOption(const po::variables_map& variables)
{
    std::optional<std::string> name = findWideOption(variables, "dbms");
    if (!name)
        return std::nullopt;
    return static_cast<int>(dbc::parseDbmsType(*name));
}

std::string resolveServiceName(const ConfigurationManager& configuration, std::string_view section,
                               const po::variables_map& variables, std::string_view defaultName)
{
    if (std::optional<std::string> name = findWideOption(variables, "name"))
        return *name;
    return configuration.getSectionWString(section, "Name", std::string(defaultName));
}

}  // namespace utils
