#include "agents/control/MachineKeyArgument.h"

#include "common/utils/TextConversion.h"

namespace control_channel
{

bool getMachineKey(const web::HttpRequest& request, utils::MachineKey& key)
{
    std::string text;
    if (!request.getParameter(text, "MACHINE"))
        return false;
    const utils::MachineKeyParts parts = utils::MachineKey::parse(utils::toWideReplacing(text), u':');
    const bool hasName = parts.name.has_value() && !parts.name->empty();
    if (!hasName && (!parts.uuid.has_value() || parts.uuid->is_nil()))
        return false;
    key = utils::MachineKey(parts);
    return true;
}

}  // namespace control_channel
