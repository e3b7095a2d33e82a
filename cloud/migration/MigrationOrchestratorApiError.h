/*
 * An error type whose apiName marks a failure as the orchestrator's; its constructors are the
 * base's.
 */
#pragma once

#include "cloud/microservices/MicroserviceApiError.h"

namespace microservice_api
{

class MigrationOrchestratorApiError : public MicroserviceApiError
{
public:
    using MicroserviceApiError::MicroserviceApiError;
    std::string_view apiName() const noexcept override { return "MigrationOrchestratorApi"; }
};

}  // namespace microservice_api
