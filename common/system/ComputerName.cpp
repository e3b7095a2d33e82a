#include "common/system/ComputerName.h"

#include "common/system/PhysicalDnsName.h"
#include "common/utils/TextConversion.h"

namespace utils
{

std::optional<std::string> getComputerFqdn()
{
    std::u16string name;
    if (!getPhysicalDnsFullyQualifiedName(name))
        return std::nullopt;
    return toUtf8(name);
}

}  // namespace utils
