/*
 * Connects the service layer to the application: it builds the essential objects, then makes
 * either the full application or a stand-by server from that same bundle.
 */
#include "app/application/ServerAssembly.h"

#include <stdexcept>

#include "app/application/Application.h"
#include "app/application/DummyApplication.h"
#include "app/essentials/EssentialServerObjects.h"
#include "app/essentials/EssentialServerObjectsFactory.h"

namespace application
{

service::ServerObjectsPtr ServerAssembly::buildEssentials(const service::EssentialsRequest& request)
{
    return buildEssentialServerObjects(request);
}

service::ApplicationCreation ServerAssembly::createApplication(const service::ServerObjectsPtr& objects,
                                                               const service::ApplicationFlags& flags)
{
    auto essentials = std::dynamic_pointer_cast<EssentialServerObjects>(objects);
    // The cast gives null both for an empty pointer and for a bundle of another type, so both end
    // in the exception.
    if (!essentials)
        throw std::invalid_argument("The application needs the essential server objects");
    // The namespace is needed: inside this member the bare name would find the member function
    // itself, not the free function.
    CreatedApplication created = application::createApplication(std::move(essentials), flags);
    service::ApplicationCreation result;
    result.code = created.status;
    result.application = std::move(created.application);
    return result;
}

std::unique_ptr<service::IStandbyServer> ServerAssembly::createStandbyServer(const service::ServerObjectsPtr& objects,
                                                                             std::string_view pageName)
{
    if (!objects)
        return nullptr;
    // The page name is copied into a string, because a view does not keep its text alive.
    return std::make_unique<DummyApplication>(*objects->reporting(), objects->configuration(), std::string(pageName));
}

}  // namespace application
