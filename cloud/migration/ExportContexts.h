#pragma once

#include <functional>
#include <memory>

namespace microservice_api
{
class IOperationContextFactory;
}  // namespace microservice_api

namespace nimbra
{

// Makes the service-account context factory of section NimbraMicroservices for the export's clients: empty
// when the section's Enabled is false; throws MicroserviceApiError when the account is incomplete. The
// application binds it to the web layer's token generation.
using ExportContextsMaker = std::function<std::unique_ptr<microservice_api::IOperationContextFactory>()>;

}  // namespace nimbra
