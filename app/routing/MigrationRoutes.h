#pragma once

#include <memory>

namespace impl
{
class AsioServerBase;
}
namespace web
{
class MigrationStatusHandler;
class RequestAuthHandler;
}  // namespace web

namespace application
{

// GET and POST "/MIGRATION" behind the login gate, for users with the internal database migration right.
void addMigrationRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate,
                        std::shared_ptr<web::MigrationStatusHandler> handler);

}  // namespace application
