#pragma once

#include <string>
#include <string_view>

#include "db/EDbmsType.h"

namespace dbc
{

// A table, column or partition name that is formatted into a statement. The name is checked when it is
// made (letters, digits, "_" and "$", an optional leading "#" for temporary tables, parts joined by
// ".", at most 64 characters a part) and written quoted in the dialect, so no text can reach the
// statement through it.
class SqlIdentifier
{
public:
    // Throws std::invalid_argument for a name that is not a plain identifier.
    explicit SqlIdentifier(std::string_view name);

    static bool isValid(std::string_view name) noexcept;
    const std::string& name() const noexcept { return m_name; }
    std::string quoted(EDbmsType dbms) const;

private:
    std::string m_name;
};

// SQL text the server itself owns (a catalogue entry, a column list of the catalogue) that is placed
// into another statement unchanged. Never made from outside input.
struct SqlFragment
{
    explicit SqlFragment(std::string sql) : text(std::move(sql)) {}
    std::string text;
};

}  // namespace dbc
