/*
 * Creates the handlers of the server's administration routes and keeps alive what they work with.
 * The constructor builds everything into Parts at once, and addRoutes later hands the finished
 * handlers to the console's server. Optional collaborators decide what exists: without telemetry
 * the handlers get no timing, and the notification and remote connector handlers stay null when
 * their collaborators are missing.
 */
#include "app/application/ServerSettingsAssembly.h"

#include <optional>
#include <utility>

#include "app/application/DataAccessAuditStore.h"
#include "app/routing/ServerSettingsRoutes.h"
#include "app/routing/TelemetryDurationRecorder.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAreaSupplier.h"
#include "web/assistant/ChatbotHandler.h"
#include "web/auth/AuditHandler.h"
#include "web/handlers/AuthenticationProfileSource.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/notifications/NotificationsRestHandler.h"
#include "web/settings/ConfigHandler.h"
#include "web/settings/HealthCheckHandler.h"
#include "web/settings/RemlinkRestHandler.h"

namespace application
{

namespace
{

// TalisoServer.VqUuid; nil when unset or not a UUID.
boost::uuids::uuid readInstanceUuid(const utils::ConfigurationManager& configuration)
{
    return utils::tryParseUuid(configuration.getStringAtPath("TalisoServer.VqUuid", ""), false)
        .value_or(boost::uuids::uuid{});
}

}  // namespace

// Holds the handlers together with the objects they are given. Members are built in the order
// declared and destroyed in reverse, so the handlers, declared last, release their references
// before the sources and stores above them go. Keep a new dependency above its users.
struct ServerSettingsAssembly::Parts
{
    web::AuthenticationProfileSource profiles;
    // The handlers' data in their callers' language.
    da::LanguageDataSource data;
    // Both stay empty without a telemetry client. The timing object is built on the recorder, so
    // the recorder is declared first and outlives it.
    std::optional<TelemetryDurationRecorder> durations;
    std::optional<web::HandlerCapabilityTelemetry> timing;
    DataAccessAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit;
    ServerSettingsHandlers handlers;

    // The audit handler takes the address of auditStore, which must therefore be declared before
    // it. Parts lives on the heap behind a unique_ptr, so such addresses stay valid even though
    // the handlers hold plain pointers.
    Parts(const Collaborators& c, web::ServerInfoHandler::Services settings)
        : profiles(c.authentication),
          data(da::supplyDataInLanguage(c.dataAccess)),
          auditStore(c.dataAccess),
          audit(std::make_shared<web::AuditHandler>(&auditStore))
    {
        if (c.telemetry)
        {
            durations.emplace(*c.telemetry);
            timing.emplace(*durations, utils::defaultTimeSource());
        }
        // The optional is turned into a pointer that is null without telemetry; the block above
        // must run first, or the handlers would get null even with a client.
        handlers.config = std::make_shared<web::ConfigHandler>(c.reporting, timing ? &*timing : nullptr,
                                                               web::ConfigHandler::Data(data, profiles));
        // The probes are matched by position. The first two share one type and so do the last two,
        // so swapping either pair would compile and report the wrong state.
        handlers.health = std::make_shared<web::HealthCheckHandler>(
            c.reporting, da::supplyDataArea<da::IConfigurationData>(c.dataAccess),
            web::HealthCheckHandler::Probes{c.consoleAvailable, c.identityServerAvailable, c.lastUploadTime,
                                            c.lastAuthorizedRequestTime},
            readHealthCheckTimeout(c.configuration), utils::defaultTimeSource());
        // The settings are moved away here, so nothing further down may read them.
        handlers.serverInfo = std::make_shared<web::ServerInfoHandler>(std::move(settings));
        handlers.chatbot = std::make_shared<web::ChatbotHandler>(
            c.reporting, da::supplyDataArea<da::IIncidentsData>(c.dataAccess),
            web::ChatbotHandler::readSettings(c.configuration), readInstanceUuid(c.configuration));
        handlers.chatbot->setIncidentVisibility(c.incidentVisibility);
        // Both are dereferenced below, so one alone is not enough; otherwise
        // handlers.notifications stays null.
        if (c.grid && c.notifications)
        {
            web::NotificationsRestHandler::Services panel{c.reporting,
                                                          web::NotificationsRestHandler::Data(data, profiles),
                                                          *c.grid,
                                                          *c.notifications,
                                                          timing ? &*timing : nullptr,
                                                          c.rulesAndExclusionsChanged};
            // This is the address of the configuration object itself, not of anything inside the
            // Collaborators record, which may be gone after construction.
            panel.configuration = &c.configuration;
            panel.cloudServer = c.cloudServer;
            panel.accessibleGroups = c.accessibleGroups;
            panel.ruleHelper = c.ruleHelper;
            panel.usersTasks = c.usersTasks;
            handlers.notifications = std::make_shared<web::NotificationsRestHandler>(std::move(panel));
        }
        if (c.remoteConnector)
            handlers.remlink =
                std::make_shared<web::RemlinkRestHandler>(timing ? &*timing : nullptr, *c.remoteConnector);
    }
};

ServerSettingsAssembly::ServerSettingsAssembly(const Collaborators& collaborators,
                                               web::ServerInfoHandler::Services settings)
    : m_parts(std::make_unique<Parts>(collaborators, std::move(settings)))
{
}

ServerSettingsAssembly::~ServerSettingsAssembly() = default;

void ServerSettingsAssembly::addRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                                       web::AsyncRequestsHandler* pool)
{
    // The handlers point into m_parts, and sharing a handler does not keep the rest of Parts
    // alive. This object must outlive the serving of these routes.
    addServerSettingsRoutes(webConsole, gate, m_parts->audit, pool, m_parts->handlers);
}

web::ServerInfoHandler& ServerSettingsAssembly::serverInfo() const noexcept
{
    // Safe to dereference without a check, since the constructor makes this handler whatever the
    // collaborators are.
    return *m_parts->handlers.serverInfo;
}

utils::Ticks ServerSettingsAssembly::readHealthCheckTimeout(const utils::ConfigurationManager& configuration)
{
    // A tick is 100 ns, so 100'000'000 ticks make the 10 s default.
    return configuration.getDurationAtPath("Server.HealthCheckTimeout", utils::Ticks(100'000'000));
}

}  // namespace application
