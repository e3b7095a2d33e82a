#pragma once

#include <memory>

namespace web
{
class ChatbotHandler;
}  // namespace web

namespace impl
{
class AsioServerBase;
}

namespace web
{
class AsyncRequestsHandler;
class AuditHandler;
class ConfigHandler;
class HealthCheckHandler;
class NotificationsRestHandler;
class RemlinkRestHandler;
class RequestAuthHandler;
class ServerInfoHandler;
}  // namespace web

namespace application
{

// The handlers of the server's own administration routes; a null handler leaves its routes out.
struct ServerSettingsHandlers
{
    std::shared_ptr<web::ConfigHandler> config;
    std::shared_ptr<web::HealthCheckHandler> health;
    std::shared_ptr<web::ServerInfoHandler> serverInfo;
    std::shared_ptr<web::RemlinkRestHandler> remlink;
    std::shared_ptr<web::ChatbotHandler> chatbot;
    std::shared_ptr<web::NotificationsRestHandler> notifications;
};

// "/FRONTEND/CONFIG..." behind the login gate (the changing ones audited and for the right to change server
// settings), "/health", "/health/events-ingress" and "/serverInfo.js" without a session, and the settings
// page "/FRONTEND/SERVER/SETTINGS" (reading for any session, saving for the right to change server
// settings, audited) with the emptying of the CA store beside it, and the remote connector's switch
// "/FRONTEND/REMLINK/ENABLE|DISABLE" (the right to change server settings, audited, on the listener's
// threads: enabling answers later on the request's connection), and the assistant's routes
// "/FRONTEND/CHATBOT/..." and the notification panel "/FRONTEND/NOTIFICATIONS/..." with the closing of
// announcements "/FRONTEND/ANNOUNCEMENT/CLOSE/..." for any session (the resolution audited). pool may be null: the calls then run on the listener's threads.
void addServerSettingsRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                             const std::shared_ptr<web::AuditHandler>& audit, web::AsyncRequestsHandler* pool,
                             const ServerSettingsHandlers& handlers);

}  // namespace application
