/*
 * Builds the shared server objects from a mode's request, handing the database action over as a
 * plain int.
 */
#include "app/essentials/EssentialServerObjectsFactory.h"

#include "app/essentials/EssentialServerObjects.h"

namespace application
{

// The constructor tests only the number: 1 drops and recreates the database, 2 updates it.
// Renumbering either enum alone stops the build here.
static_assert(static_cast<int>(service::DatabaseActionCreate) ==
              static_cast<int>(EssentialServerObjects::DatabaseActionCreate));
static_assert(static_cast<int>(service::DatabaseActionUpdate) ==
              static_cast<int>(EssentialServerObjects::DatabaseActionUpdate));

service::ServerObjectsPtr buildEssentialServerObjects(const service::EssentialsRequest& request)
{
    return std::make_shared<EssentialServerObjects>(request.consoleMode, request.configFile, request.dbms,
                                                    request.databaseAction);
}

}  // namespace application
