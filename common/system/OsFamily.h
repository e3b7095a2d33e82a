#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "common/serialization/ISerializer.h"

namespace machine_data
{

// The operating-system family of a computer or the one a rule is written for.
enum class OsFamily : std::int32_t
{
    Windows = 0,
    OSX = 1,
    Linux = 2,
    Any = 3,
};

// "Windows", "OSX", "Linux" or "Any"; the number as text for a value outside the four.
std::string osFamilyName(OsFamily family);

}  // namespace machine_data

// JSON writes the family's number; a serializer that asks for text (CSV cells) gets its name.
template <>
class utils::ISerializer::WrappedValue<machine_data::OsFamily> : public utils::ISerializer::ISerializableValue
{
public:
    explicit WrappedValue(const machine_data::OsFamily* value) noexcept : m_value(value) {}

    std::string toString() const override { return machine_data::osFamilyName(*m_value); }
    void writeTo(std::ostream& out) const override { out << static_cast<std::int32_t>(*m_value); }

private:
    const machine_data::OsFamily* m_value;
};
