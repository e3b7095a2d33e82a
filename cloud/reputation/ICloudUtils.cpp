#include "cloud/reputation/ICloudUtils.h"

#include "cloud/reputation/CloudTransport.h"

namespace cloudutils
{

ICloudUtils::~ICloudUtils()
{
    // The transport reads the client's sink and settings; they must not outlive the client.
    resetTransportState();
}

int ICloudUtils::getModuleCloudData(const utils::UniqueModuleIdentifier& module, std::optional<CloudData>& result)
{
    CloudDataMap results;
    const int code = getCloudData(std::span<const utils::UniqueModuleIdentifier>(&module, 1), results);
    const auto found = results.find(module);
    if (found != results.end())
        result = found->second;
    else
        result.reset();
    return code;
}

int ICloudUtils::checkConnection()
{
    return 0;
}

std::int64_t ICloudUtils::getQueriedHashesCount()
{
    return 0;
}

}  // namespace cloudutils
