#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "app/service/IApplication.h"
#include "app/service/IServerObjects.h"
#include "db/EDbmsType.h"

namespace service
{

// What is done to the database while the essential objects are built.
enum DatabaseAction : int
{
    DatabaseActionNone = 0,
    DatabaseActionCreate = 1,
    DatabaseActionUpdate = 2,
};

struct EssentialsRequest
{
    bool consoleMode = false;
    std::optional<std::filesystem::path> configFile;
    std::optional<dbc::EDbmsType> dbms;
    int databaseAction = DatabaseActionNone;
};

// The application's start-up switches, in the order the application takes them.
struct ApplicationFlags
{
    bool talisoUsers = false;
    bool talisoGroups = false;
    bool talisoLogs = false;
    bool mockCloud = false;
    bool mockGroups = false;
    bool dumpRest = false;
    bool scheduler = true;
    bool showScheduledTasks = false;
    bool fixPartitions = true;
};

// Initialisation codes of a created application.
enum ApplicationCode : int
{
    ApplicationReady = 0,
    ApplicationDatabaseUnreachable = 1,
};

struct ApplicationCreation
{
    int code = ApplicationReady;
    // Exists after every creation, whatever the code.
    std::unique_ptr<IApplication> application;
};

// The web server that answers every request with one page while the database cannot be reached.
class IStandbyServer
{
public:
    // Stops the listener; safe when it never started.
    virtual void stop() = 0;
    virtual ~IStandbyServer() = default;
};

// Builds the server's parts for the modes. The application itself comes with the application assembly; until
// it is part of the program, canCreateApplication answers false and the modes run without one.
class IServerAssembly
{
public:
    virtual ~IServerAssembly() = default;

    // Throws std::exception with the text to show when the objects cannot be built.
    virtual ServerObjectsPtr buildEssentials(const EssentialsRequest& request) = 0;

    virtual bool canCreateApplication() const = 0;
    virtual ApplicationCreation createApplication(const ServerObjectsPtr& objects, const ApplicationFlags& flags) = 0;
    // Null when no stand-by server can be offered.
    virtual std::unique_ptr<IStandbyServer> createStandbyServer(const ServerObjectsPtr& objects,
                                                                std::string_view pageName) = 0;
};

}  // namespace service
