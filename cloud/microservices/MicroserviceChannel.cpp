/*
 * Lets client factories fail at creation, with an exception, when there is no ingress channel to
 * use.
 */
#include "cloud/microservices/MicroserviceChannel.h"

#include "cloud/microservices/MicroserviceApiError.h"

namespace microservice_api
{

void MicroserviceChannel::ensureInitialized() const
{
    if (!channel)
        throw MicroserviceApiError("Kelvo channel is not initialized", false);
}

}  // namespace microservice_api
