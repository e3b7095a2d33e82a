#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace web
{
class AsioServer;
}  // namespace web
namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace utils
{
class PeriodicScheduler;
}

namespace impl
{
class AsioServerBase;
}

namespace application
{

struct Configuration;

// The HTTP servers of the listener settings: the redirection server (plain HTTP that sends browsers to HTTPS),
// the web console's server and the agents' data server, which is the web console's when both name one port.
// Built, not started: the application starts them in its own order.
class ListenersAssembly
{
public:
    // Throws std::runtime_error naming the certificate setting when a secure listener cannot be built.
    ListenersAssembly(IReporting& reporting, utils::ConfigurationManager& configuration, const Configuration& settings,
                      utils::PeriodicScheduler& scheduler);
    // The data server goes first, then the web console's and the redirection server.
    ~ListenersAssembly();
    ListenersAssembly(const ListenersAssembly&) = delete;
    ListenersAssembly& operator=(const ListenersAssembly&) = delete;

    // Null when the console is served without TLS.
    impl::AsioServerBase* redirection() const noexcept;
    impl::AsioServerBase& webConsole() const noexcept { return *m_webConsole; }
    impl::AsioServerBase& data() const noexcept { return *m_data; }
    bool dataIsWebConsole() const noexcept { return m_data == m_webConsole; }
    // The plain listener: the redirection server, or the web console's when it is served without TLS.
    impl::AsioServerBase& plain() const noexcept;

    // Sends every GET on the redirection server to the console's HTTPS port under publicHostname (the
    // request's host when empty); nothing without a redirection server. After the plain listener's own routes.
    void redirectToConsole(std::uint16_t consolePort, std::string publicHostname);
    // While the database is away the listeners refuse their work within a bound instead of holding a thread
    // for the retry policy's length: the agents' own listener at once (the agent gets 503 and comes back),
    // the console's after consoleTimeout. A data server that is the web console's keeps the console's bound.
    void boundDatabaseWaits(std::chrono::seconds consoleTimeout);
    // The downloads and the console's static files; last on the console's listener, since "/(.*)" takes every
    // GET that nothing before it took.
    void addFileRoutes(IReporting& reporting, utils::ConfigurationManager& configuration);

private:
    std::unique_ptr<web::AsioServer> m_redirection;
    std::shared_ptr<impl::AsioServerBase> m_webConsole;
    std::shared_ptr<impl::AsioServerBase> m_data;
};

}  // namespace application
