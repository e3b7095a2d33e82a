#pragma once

#include "cloud/microservices/OperationContext.h"

namespace microservice_api
{

// Makes the contexts with which background work calls the cloud services as the service account.
class IOperationContextFactory
{
public:
    virtual ~IOperationContextFactory() = default;
    // A context with a fresh service-account token and request id; throws MicroserviceApiError.
    virtual OperationContext createContext() = 0;
};

}  // namespace microservice_api
