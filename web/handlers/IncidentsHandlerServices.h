#pragma once

#include <functional>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "web/auth/Token.h"
#include "web/handlers/HandlerAccessContext.h"

class IReporting;
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace events
{
class IStoredEventsSource;
}  // namespace events
namespace web
{

class HandlerCapabilityJsonGenerator;
class HandlerCapabilityQol;
class HandlerCapabilityTelemetry;

// What the incident and comment handlers are built from besides the data areas each of them names; everything
// is borrowed from the application and outlives the handlers.
struct IncidentsHandlerServices
{
    IReporting& reporting;
    const utils::ConfigurationManager& configuration;
    HandlerAccessContext access;
    const HandlerCapabilityJsonGenerator& grid;
    const HandlerCapabilityQol& staffTags;
    // The wall clock the incidents' ages are measured on.
    utils::ITimeSource& time;
    // Whether the token is a staff account of the maker (its changes are tagged).
    std::function<bool(const jwt::Token&)> isStaffAccount;
    // Brings the next incident synchronisation forward after incidents changed; may be empty.
    std::function<void()> requestIncidentSync;
    // Times the routes; may be null.
    const HandlerCapabilityTelemetry* telemetry = nullptr;
    // KelvoIncidentManagement.ServiceUserUuid: the incidents it created are offered the chat assistant.
    boost::uuids::uuid serviceUserUuid{};
    // Server.ExcludeRemovedMachinesObjects, read once.
    bool excludeRemovedMachinesObjects = true;
    // Folds the system users into one in the list of web-console users; may be null.
    const VirtualUsersManager* virtualUsers = nullptr;
    // The stored events that tell the objects of rule detections when graph edges are worked out; may be
    // null, and those detections then add no edge.
    events::IStoredEventsSource* storedEvents = nullptr;
};

}  // namespace web
