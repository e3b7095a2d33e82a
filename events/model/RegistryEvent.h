#pragma once

#include "events/model/BaseEvent.h"
#include "events/model/FileTarget.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace events
{

// A registry value as the agent sent it: its size and its data, if any.
struct RegistryValue
{
    // The export names the data alternatives "string", "numeric" and "binary".
    using Data = std::variant<std::monostate, std::u16string, std::int64_t, std::vector<std::uint8_t>>;

    std::uint32_t valueSize = 0;
    Data value;
};

// A registry operation: 32 "RegCreateKey", 33 "RegOpenKey", 34 "RegDeleteKey", 36 "RegSetValue", 37
// "RegDeleteValue", 38 "RegRenameKey".
class RegistryEvent : public BaseEvent
{
public:
    RegistryEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    RegistryEvent(const RegistryEvent&) = default;

    VQ_EVENT_OPERATIONS;

    // The export's name of a type code; empty for a code without one.
    static std::string_view typeName(std::int64_t code);

    std::int32_t type = 0;
    FileTarget registryKey;
    std::optional<RegistryValue> registryValue;  // present when the agent sent a value size
};

}  // namespace events
