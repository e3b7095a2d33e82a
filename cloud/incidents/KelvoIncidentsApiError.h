#pragma once

#include "cloud/microservices/MicroserviceApiError.h"

namespace kelvo_incidents
{

// A failed call of the cloud incident service.
class KelvoIncidentsApiError : public microservice_api::MicroserviceApiError
{
public:
    using MicroserviceApiError::MicroserviceApiError;
};

// The service refused a change because the incident is closed.
class KelvoIncidentClosedError : public KelvoIncidentsApiError
{
public:
    using KelvoIncidentsApiError::KelvoIncidentsApiError;
};

// The service has no such incident (or none the caller's tenant holds).
class KelvoIncidentNotFoundError : public KelvoIncidentsApiError
{
public:
    using KelvoIncidentsApiError::KelvoIncidentsApiError;
};

// The service refused a change by precondition for another reason: the incident is not active.
class KelvoIncidentNotActiveError : public KelvoIncidentsApiError
{
public:
    using KelvoIncidentsApiError::KelvoIncidentsApiError;
};

}  // namespace kelvo_incidents
