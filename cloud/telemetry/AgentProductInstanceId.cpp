/*
 * Reads one registry value and turns it into a UUID. The overload without arguments fetches the
 * machine registry and hands it to the one that reads, checks and parses. A missing registry, a
 * missing value, text of another shape and a std::exception while reading all give the nil UUID,
 * so callers cannot tell these cases apart.
 */
#include "cloud/telemetry/AgentProductInstanceId.h"

#include <cctype>
#include <optional>
#include <string>

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/string_generator.hpp>

#include "common/config/MachineRegistry.h"
#include "platform/Registry.h"

namespace machine_data
{

namespace
{

constexpr const char* kAgentInfoKey = "SOFTWARE\\Korvan\\Taliso\\Agent\\CurrentVersion\\Info";
constexpr const char* kInstanceIdValue = "ProductInstanceID";

// Exactly 8-4-4-4-12 hexadecimal digits: braces, URNs and longer texts are refused.
bool isHyphenatedUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at indexes 8, 13, 18 and 23. The cast
        // is needed because isxdigit is undefined for negative char values.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

}  // namespace

boost::uuids::uuid getAgentProductInstanceId(const platform::Registry& registry)
{
    try
    {
        const std::optional<std::string> text = registry.readString(kAgentInfoKey, kInstanceIdValue);
        // The shape is checked before parsing because Boost's generator also takes other forms,
        // such as braced text.
        if (!text || !isHyphenatedUuid(*text))
            return boost::uuids::nil_uuid();
        return boost::uuids::string_generator()(*text);
    }
    catch (const std::exception&)
    {
        return boost::uuids::nil_uuid();
    }
}

boost::uuids::uuid getAgentProductInstanceId()
{
    const std::shared_ptr<platform::Registry> registry = utils::getMachineRegistry();
    if (!registry)
        return boost::uuids::nil_uuid();
    return getAgentProductInstanceId(*registry);
}

}  // namespace machine_data
