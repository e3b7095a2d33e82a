/*
 * Serves one fixed page over the web console's secure listener. The constructor loads the
 * configuration, creates the listener and the file handler, registers a catch-all route and starts
 * serving. If any step after the configuration fails, the listener is dropped, and the other
 * methods take its absence as the sign that nothing runs.
 */
#include "app/application/DummyApplication.h"

#include <exception>

#include "app/application/Configuration.h"
#include "app/application/ListenerConversion.h"
#include "app/routing/ApplicationCallbacks.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/utils/ITimeSource.h"
#include "web/server/AsioServerSecure.h"
#include "web/server/FileHandler.h"

namespace application
{

class DummyApplication::Impl
{
public:
    Impl(IReporting& reporting, const utils::ConfigurationManager& configuration, std::string pageName)
    {
        // Loaded outside the try block: a configuration that cannot be read throws out of the
        // constructor, unlike a listener that cannot start.
        const Configuration snapshot = Configuration::load(configuration);
        try
        {
            // No scheduler: the worker count stays the one the listener starts with.
            m_server = std::make_unique<web::AsioServerSecure>(
                reporting,
                toSecureListenerConfiguration(snapshot.webConsoleListener,
                                              cert::getOpenSslSecurityLevel(&configuration)),
                nullptr, utils::defaultTimeSource(), "FrontendServer");
            m_files = std::make_shared<web::FileHandler>(reporting, configuration);
            m_server->addRoute("GET|POST", "/(.*)", {"PATH"}, makeStandbyReply(m_files, std::move(pageName)));
            // Started last, so that the first request already finds its route.
            m_server->start();
        }
        catch (const std::exception& e)
        {
            reporting.errorWithException(e, "Cannot start dummy server");
            // Discards a listener that may be half set up; from then on stop() does nothing and
            // port() returns 0.
            m_server.reset();
        }
    }

    void stop()
    {
        if (m_server)
            m_server->stop();
    }

    std::uint16_t port() const { return m_server ? m_server->localPort() : 0; }

private:
    // The file handler outlives the listener, whose route holds it.
    std::shared_ptr<web::FileHandler> m_files;
    // Declared after the file handler and therefore destroyed before it.
    std::unique_ptr<web::AsioServerSecure> m_server;
};

DummyApplication::DummyApplication(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                   std::string pageName)
    : m_impl(std::make_unique<Impl>(reporting, configuration, std::move(pageName)))
{
}

DummyApplication::~DummyApplication() = default;

void DummyApplication::stop()
{
    m_impl->stop();
}

std::uint16_t DummyApplication::port() const
{
    return m_impl->port();
}

}  // namespace application
