#pragma once

#include <memory>

#include <boost/uuid/uuid.hpp>

#include "cloud/microservices/RuleCloudIdentity.h"

namespace blocked_entities::executables::v1
{
class RemediateResponse;
}  // namespace blocked_entities::executables::v1

class IReporting;

namespace utils
{
class ConfigurationManager;
class UniqueModuleIdentifier;
}  // namespace utils

namespace microservice_api
{

class OperationContext;
struct MicroserviceChannel;

// Reports one blocking decision taken on the server to the cloud.
class IRemediationApi
{
public:
    virtual ~IRemediationApi() = default;
    // Throws RemediationApiError.
    virtual blocked_entities::executables::v1::RemediateResponse
    remediate(const OperationContext& context, const utils::UniqueModuleIdentifier& module,
              const boost::uuids::uuid& tenant, const RuleCloudIdentity& rule, bool clean) = 0;
};

// The working client when NimbraMicroservices.Enabled, else one that sends nothing.
std::unique_ptr<IRemediationApi> createRemediationApi(utils::ConfigurationManager* configuration, IReporting* reporting,
                                                      const MicroserviceChannel* channel);

}  // namespace microservice_api
