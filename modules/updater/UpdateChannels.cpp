#include "modules/updater/UpdateChannels.h"

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/UpdaterEngineOptions.h"

namespace updater
{
std::string channelName(const UpdaterEngineOptions& options)
{
    if (options.develChannel != 0)
        return "devel";
    if (options.channel == 1)
        return "pre-release";
    if (options.channel == 2)
        return "deferred";
    return "production";
}

std::int32_t recordChannel(std::string_view sectionName)
{
    if (boost::algorithm::istarts_with(sectionName, "CONTINUOUS_"))
        return record_channel::kContinuous;
    if (boost::algorithm::istarts_with(sectionName, "REVERSE_"))
        return record_channel::kReverse;
    if (boost::algorithm::istarts_with(sectionName, "PRELIMINARY_"))
        return record_channel::kPreliminary;
    return record_channel::kRegular;
}

std::string_view withoutChannelPrefix(std::string_view sectionName)
{
    if (recordChannel(sectionName) == record_channel::kRegular)
        return sectionName;
    return sectionName.substr(sectionName.find('_') + 1);
}

bool isAutoSelect(std::string_view server)
{
    return server.empty() || boost::algorithm::iequals(server, "AUTOSELECT");
}

bool isCoreComponent(std::string_view name)
{
    if (boost::algorithm::istarts_with(name, "mobile_"))
        return boost::algorithm::iequals(name, "mobile_000");
    return boost::algorithm::iequals(name, "000");
}

bool spreadControlFlag(const UpdaterEngineOptions& options, std::uint32_t kind)
{
    if (options.spreadOffAll != 0)
        return false;
    return kind == spread_kind::kSecond ? options.spreadOffKind2 == 0 : options.spreadOffRegular == 0;
}

std::string spreadControlHeader(const UpdaterEngineOptions& options, std::uint32_t kind)
{
    return std::string(spreadControlFlag(options, kind) ? "yes" : "no") + "; domain=" + channelName(options) +
           "; cdn=" + (options.cdnFlag != 0 ? "yes" : "no");
}

}  // namespace updater
