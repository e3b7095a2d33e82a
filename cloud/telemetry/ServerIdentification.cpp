#include "cloud/telemetry/ServerIdentification.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/system/ComputerName.h"
#include "common/utils/FileUtils.h"
#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"

namespace telemetry
{

std::string machineIdOfComputerName(const std::optional<std::string>& computerName)
{
    const std::u16string name = utils::toWideReplacing(computerName.value_or("_UnknownMachineName_"));
    std::string bytes;
    bytes.reserve(name.size() * 2);
    for (char16_t unit : name)
    {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    utils::Sha1Digest digest{};
    if (!utils::computeSha1(digest, bytes.data(), bytes.size()))
        return {};
    return utils::toHexString(digest.data(), digest.size(), true);
}

TelemetryClientIdentification computeServerIdentification(const utils::ConfigurationManager* configuration)
{
    TelemetryClientIdentification identification;
    identification.application = VQApplication::Server;
    if (configuration != nullptr && utils::isCloudServer(configuration))
    {
        if (auto uuid = configuration->findValue("TalisoServer.VqUuid"))
        {
            identification.machineId = *uuid;
            return identification;
        }
    }
    identification.machineId = machineIdOfComputerName(utils::getComputerFqdn());
    return identification;
}

}  // namespace telemetry
