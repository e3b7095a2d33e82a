#pragma once

#include <concepts>
#include <string>
#include <type_traits>

#include <fmt/args.h>
#include <fmt/format.h>

#include "db/EDbmsType.h"
#include "db/SqlRequest.h"
#include "db/statements/SqlIdentifier.h"
#include "db/statements/SqlStatementId.h"

namespace dbc
{

// What may be formatted into a catalogue text: numbers, checked identifiers and the server's own SQL
// fragments. Text from outside is never formatted in; it is bound as a parameter.
template <typename T>
concept SqlFormatArgument = (std::is_arithmetic_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>) ||
                            std::is_same_v<T, SqlIdentifier> || std::is_same_v<T, SqlFragment>;

}  // namespace dbc

namespace dbc
{

// The catalogue of statement texts of the running database; read-only after loading and shared by
// every thread without locks.
class ISqlStatementsHandler
{
public:
    virtual ~ISqlStatementsHandler() = default;
    // The stored text of a statement between UTC_TIMESTAMP (3) and the last user statement (868).
    virtual const dbc::SqlRequest& getStatement(ESqlStatement id) const = 0;
    virtual dbc::EDbmsType getDbmsType() const = 0;

    // The stored text used as a format string ("{}" placeholders) with the values.
    template <dbc::SqlFormatArgument... Args>
    dbc::SqlRequest formatStatement(ESqlStatement id, const Args&... args) const
    {
        fmt::dynamic_format_arg_store<fmt::format_context> store;
        (pushArgument(store, args), ...);
        return dbc::SqlRequest(id, fmt::vformat(getStatement(id).text, store));
    }

    // The INSERT_VALUES template for a target; the result keeps one "{}" for the rows.
    template <dbc::SqlFormatArgument Target>
    dbc::SqlRequest formatInsertValues(const Target& target) const
    {
        fmt::dynamic_format_arg_store<fmt::format_context> store;
        pushArgument(store, target);
        store.push_back(std::string("{}"));
        return dbc::SqlRequest(dbc::sqlStatement<"INSERT_VALUES">(),
                               fmt::vformat(getStatement(dbc::sqlStatement<"INSERT_VALUES">()).text, store));
    }

private:
    template <typename T>
    void pushArgument(fmt::dynamic_format_arg_store<fmt::format_context>& store, const T& value) const
    {
        if constexpr (std::is_same_v<T, dbc::SqlIdentifier>)
            store.push_back(value.quoted(getDbmsType()));
        else if constexpr (std::is_same_v<T, dbc::SqlFragment>)
            store.push_back(value.text);
        else
            store.push_back(value);
    }
};

}  // namespace dbc
