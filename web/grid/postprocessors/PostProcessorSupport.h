#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/serialization/ISerializationPostProcessor.h"

namespace serialization_pp
{

// The first item whose name equals the wanted one without regard to case.
std::optional<std::size_t> findItem(const std::vector<SerializedItem>& items, std::string_view name);

// A column position looked up once per export: on the first call it settles on the item's index or on
// the column being absent, and keeps that answer for every later row.
class CachedPosition
{
public:
    std::optional<std::size_t> get(const std::vector<SerializedItem>& items, std::string_view name)
    {
        if (!m_lookedUp)
        {
            m_position = findItem(items, name);
            m_lookedUp = true;
        }
        return m_position;
    }

private:
    bool m_lookedUp = false;
    std::optional<std::size_t> m_position;
};

// A number at the start of a cell as strtol reads it (leading blanks and a sign allowed, the rest
// ignored); nothing without a digit or beyond 64 bits.
std::optional<std::int64_t> leadingInteger(std::string_view text);

// The name of a code in one of the export's code tables ("ModuleStatus", "AuditTarget", ...), or null
// for an unknown table or code.
const char* codeName(std::string_view table, std::int64_t code);

// The note of an audit entry: the name of the value's code for the entry's operation ("60" remediation
// actions, "80" task states), or null.
const char* auditNoteName(std::string_view context, std::int64_t code);

// The cell text of a name: enclosed in double quotes, inner quotes doubled.
std::string quotedCell(std::string_view text);

}  // namespace serialization_pp
