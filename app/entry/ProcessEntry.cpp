#include "app/entry/ProcessEntry.h"

#include <clocale>
#include <cstdio>
#include <iostream>
#include <locale>
#include <memory>

#include "app/application/ServerAssembly.h"
#include "app/cli/CommandLine.h"
#include "app/entry/CrashDumps.h"
#include "app/entry/PendingOperationsAtStart.h"
#include "app/service/ApplicationHolder.h"
#include "app/service/ServiceAdministration.h"
#include "app/service/ServiceController.h"
#include "app/service/ServiceErrorReporter.h"
#include "common/config/ApplicationFileLocations.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "platform/MemoryAllocator.h"
#include "platform/ServiceControl.h"
#include "platform/TraceProvider.h"

namespace entry
{

namespace
{

platform::ServiceManagerSettings serviceManagerSettings(const utils::ConfigurationManager& configuration)
{
    platform::ServiceManagerSettings settings;
    settings.unitDirectory = configuration.getStringAtPath("Service.UnitDirectory", settings.unitDirectory.string());
    settings.systemctl = configuration.getStringAtPath("Service.Systemctl", settings.systemctl);
    return settings;
}

std::unique_ptr<service::ServiceAdministration> makeAdministration(const utils::ConfigurationManager& configuration)
{
    return std::make_unique<service::ServiceAdministration>(
        platform::ServiceManager(serviceManagerSettings(configuration)), service::ServiceErrorReporter(),
        utils::getApplicationFileLocations().programPath());
}

}  // namespace

void configureProcessLocale()
{
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::perror("set C locale");
    try
    {
        std::locale utf8("C.UTF-8");
        std::locale::global(utf8);
        for (std::ios* stream : {static_cast<std::ios*>(&std::cout), static_cast<std::ios*>(&std::cerr),
                                 static_cast<std::ios*>(&std::clog)})
        {
            stream->imbue(utf8);
            if (stream->rdbuf())
                stream->rdbuf()->pubimbue(utf8);
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "Failed to configure global locale: " << e.what() << '\n';
    }
}

int runProcess(int argc, char** argv)
{
    // The process's own configuration does not exist yet; what the entry needs comes from a passing one over
    // the program's INI file and the environment. No sink exists yet either: what it would log goes nowhere.
    auto configuration = std::make_unique<utils::ConfigurationManager>(DummyIReporting::instance(), std::nullopt,
                                                                       utils::ConfigurationManager::Role::Server);
    configureCrashDumps(*configuration);
    configureProcessLocale();
    platform::keepLargeBlocksOutOfTheHeap();
    platform::registerTraceProvider();
    // Scheduled installations wait for a start of the server itself (no arguments: the service manager or an
    // administrator starting it), never for a help text or another administrative call.
    if (argc <= 1)
        makeAdministration(*configuration)->honourScheduledInstalls();
    // Deletions and moves that earlier runs left for this start are carried out by the server itself only.
    installPendingFileOperations(utils::getApplicationFileLocations().allUsersProfileDirectory(), argc <= 1);
    configuration.reset();

    application::ServerAssembly assembly;
    service::ApplicationHolder& holder = service::ApplicationHolder::instance();
    cli::CommandLineContext context{assembly, holder, makeAdministration, {}, stdout};

    int result = 0;
    if (argc > 1)
    {
        result = cli::runFromCommandLine(argc, argv, context);
    }
    else
    {
        service::ServiceErrorReporter errors;
        service::ServiceController controller(assembly, holder, errors);
        platform::ServiceDispatcher dispatcher;
        bool dispatched = dispatcher.run([&] {
            controller.serviceMain([&](std::function<void(std::uint32_t)> handler) {
                return dispatcher.registerControlHandler(service::ServiceName, std::move(handler));
            });
        });
        if (!dispatched)
            result = cli::runFromCommandLine(argc, argv, context);
    }
    platform::unregisterTraceProvider();
    return result;
}

}  // namespace entry
