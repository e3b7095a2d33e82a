#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace utils
{

// The parts found in a machine text ("name:uuid"); a part that is missing or unreadable is absent.
struct MachineKeyParts
{
    std::optional<std::u16string> name;
    std::optional<boost::uuids::uuid> uuid;
};

// An agent computer: the name the agent reports and the computer's UUID (nil when unknown).
// Keys with UUIDs are equal by UUID alone; keys without are equal by name, ignoring case.
struct MachineKey
{
    std::u16string name;
    boost::uuids::uuid uuid{};

    MachineKey() = default;
    MachineKey(std::u16string name, const boost::uuids::uuid& uuid) : name(std::move(name)), uuid(uuid) {}
    explicit MachineKey(const MachineKeyParts& parts)
        : name(parts.name.value_or(std::u16string())), uuid(parts.uuid.value_or(boost::uuids::uuid{}))
    {
    }

    // Splits at the first separator; a malformed UUID is dropped without an error.
    static MachineKeyParts parse(std::u16string_view text, char16_t separator);

    // "name", "name:uuid" or "uuid" (with the given separator); empty when both are missing.
    std::u16string toString(char16_t separator = u':') const;
    std::string toUtf8String() const;

    // Consistent with operator==: the UUID's bytes when it is set, else the lower-cased name.
    static std::uint64_t hash(const MachineKey& key) noexcept;

    friend bool operator==(const MachineKey& a, const MachineKey& b);
};

}  // namespace utils

template <>
struct std::hash<utils::MachineKey>
{
    std::size_t operator()(const utils::MachineKey& key) const noexcept
    {
        return static_cast<std::size_t>(utils::MachineKey::hash(key));
    }
};
