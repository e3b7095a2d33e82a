/*
 * Builds the HTTP servers from the settings snapshot and puts the console's own routes on them.
 * The constructor asks planServers for the layout, then makes the plain server, the console's
 * server and the agents' server, or lets the last two be one object. Later calls only add routes
 * or thread-start hooks to servers that already exist. Routes on one listener are taken in the
 * order they were added, so addFileRoutes has to come after all other console routes.
 */
#include "app/application/ListenersAssembly.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include "app/application/Configuration.h"
#include "app/application/ConsoleBaseAddress.h"
#include "app/application/ListenerConversion.h"
#include "app/application/ServerLayout.h"
#include "app/routing/BindHandler.h"
#include "app/routing/ConfiguredPublicBaseUrl.h"
#include "app/routing/ConsoleLinkRoutes.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/utils/ITimeSource.h"
#include "db/manager/FailFast.h"
#include "web/server/AsioServer.h"
#include "web/server/AsioServerSecure.h"
#include "web/server/FileHandler.h"
#include "web/server/RedirectionHandler.h"

namespace application
{

namespace
{

// A secure server of the listener settings, its certificate problems told with the setting that names it.
std::shared_ptr<web::AsioServerSecure> makeSecureServer(IReporting& reporting,
                                                        web::SecureListenerConfiguration configuration,
                                                        utils::PeriodicScheduler& scheduler, std::string name,
                                                        std::string_view certificateSetting)
{
    // Both kinds of failure leave here as std::runtime_error with the setting's name in front, so
    // the caller needs to know one type only. Exceptions that match none of the three handlers
    // pass through unchanged.
    try
    {
        return std::make_shared<web::AsioServerSecure>(reporting, std::move(configuration), &scheduler,
                                                       utils::defaultTimeSource(), std::move(name));
    }
    catch (const impl::AsioServerBase::CertificateError& e)
    {
        throw std::runtime_error(fmt::format("Exception thrown for {}: {}", certificateSetting, e.what()));
    }
    catch (const boost::system::system_error& e)
    {
        // Boost's system_error derives from std::runtime_error and not from std::system_error, so
        // the handler below would not take it.
        throw std::runtime_error(fmt::format("{} is invalid: {}", certificateSetting, e.what()));
    }
    catch (const std::system_error& e)
    {
        throw std::runtime_error(fmt::format("{} is invalid: {}", certificateSetting, e.what()));
    }
}

}  // namespace

ListenersAssembly::ListenersAssembly(IReporting& reporting, utils::ConfigurationManager& configuration,
                                     const Configuration& settings, utils::PeriodicScheduler& scheduler)
{
    const ServerLayout layout = planServers(configuration, settings);
    const std::optional<int> securityLevel = cert::getOpenSslSecurityLevel(&configuration);
    // The plain record feeds exactly one server: the redirection server when the console is
    // secure, the console's own otherwise. The plain port is therefore not claimed twice.
    const web::ListenerConfiguration plain = toListenerConfiguration(settings.plainListener);
    if (layout.webConsoleSecure)
    {
        m_redirection = std::make_unique<web::AsioServer>(reporting, plain, &scheduler, utils::defaultTimeSource(),
                                                          "RedirectionServer");
        m_webConsole =
            makeSecureServer(reporting, toSecureListenerConfiguration(settings.webConsoleListener, securityLevel),
                             scheduler, layout.webConsoleName, "CertificateFileForWeb");
    }
    else
    {
        m_webConsole = std::make_shared<web::AsioServer>(reporting, plain, &scheduler, utils::defaultTimeSource(),
                                                         layout.webConsoleName);
    }
    // Sharing copies the pointer, and dataIsWebConsole() later tells the two cases apart by
    // comparing pointers. Building a second server here instead would put two listeners on one
    // port.
    if (layout.dataServerIsWebConsole)
        m_data = m_webConsole;
    else
        m_data = makeSecureServer(reporting, toSecureListenerConfiguration(settings.agentsListener, securityLevel),
                                  scheduler, "DataServer", "CertificateFileForAgents");
    // Added during construction, so these routes stand before the "/(.*)" route of addFileRoutes,
    // which would otherwise take their requests.
    addConsoleLinkRoutes(*m_webConsole,
                         std::make_shared<ConfiguredPublicBaseUrl>(consoleBaseAddress(configuration, settings)));
}

ListenersAssembly::~ListenersAssembly()
{
    // When both members share one server, this reset only drops a reference and the next one
    // releases the other. The explicit resets keep the order independent of how the members are
    // declared.
    m_data.reset();
    m_webConsole.reset();
    m_redirection.reset();
}

impl::AsioServerBase* ListenersAssembly::redirection() const noexcept
{
    return m_redirection.get();
}

impl::AsioServerBase& ListenersAssembly::plain() const noexcept
{
    // The redirection server exists exactly when the console is secure, so without it the
    // console's server is the one built from the plain record.
    return m_redirection ? static_cast<impl::AsioServerBase&>(*m_redirection) : *m_webConsole;
}

void ListenersAssembly::redirectToConsole(std::uint16_t consolePort, std::string publicHostname)
{
    if (!m_redirection)
        return;
    m_redirection->addRoute(
        "GET", ".*", {},
        bindHandler(&web::RedirectionHandler::redirect,
                    std::make_shared<web::RedirectionHandler>(consolePort, std::move(publicHostname))));
}

void ListenersAssembly::boundDatabaseWaits(std::chrono::seconds consoleTimeout)
{
    // On a shared server this hook would be set on the same object as the console's below, hence
    // the check.
    if (!dataIsWebConsole())
        m_data->setThreadStart([] { dbc::FailFast::markThread(); });
    // A timeout of 30 stays 30, while 0 or -5 becomes 1. Without the lower bound, -5 would wrap to
    // 4294967291 seconds in the unsigned type.
    const auto consoleSeconds = static_cast<std::uint32_t>(std::max<std::int64_t>(1, consoleTimeout.count()));
    m_webConsole->setThreadStart([consoleSeconds] { dbc::FailFast::markThread(consoleSeconds); });
}

void ListenersAssembly::addFileRoutes(IReporting& reporting, utils::ConfigurationManager& configuration)
{
    auto files = std::make_shared<web::FileHandler>(reporting, configuration);
    // The first group is lazy and stops at the first slash: /DOWNLOAD/tools/x/setup.exe gives PATH
    // "tools" and FILE "x/setup.exe". It must precede the route below, whose pattern matches the
    // same paths.
    m_webConsole->addRoute("GET", "/DOWNLOAD/(.*?)/(.*)", {"PATH", "FILE"},
                           bindHandler(&web::FileHandler::handleDownload, files));
    m_webConsole->addRoute("GET", "/(.*)", {"PATH"}, bindHandler(&web::FileHandler::handleFile, files));
}

}  // namespace application
