#pragma once

#include <memory>

class IReporting;
namespace utils
{
class ConfigurationManager;
}

namespace service
{

// What both modes need of the essential server objects (the bundle of sink, configuration and database
// objects built before anything else): its logging sink and its configuration.
class IServerObjects
{
public:
    virtual ~IServerObjects() = default;
    virtual std::shared_ptr<IReporting> reporting() const = 0;
    virtual utils::ConfigurationManager& configuration() const = 0;
};

using ServerObjectsPtr = std::shared_ptr<IServerObjects>;

}  // namespace service
