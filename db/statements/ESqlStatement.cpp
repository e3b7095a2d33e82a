#include "db/statements/ESqlStatement.h"

#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace dbc
{
namespace
{

struct ListedStatement
{
    std::string_view name;
    ESqlStatement value;
};

// The same lines as the enumerators: each name is spelled from its enumerator, and the value is the
// enumerator's own, so a name and its number cannot part.
constexpr ListedStatement kListedStatements[] = {
#define VQ_SQL_STATEMENT(name, number) {#name, ESqlStatement::name},
#include "db/statements/SqlStatementList.def"
#undef VQ_SQL_STATEMENT
};

// A number's name is read at the number's place in the list, which holds while the list is numbered in
// its own order without gaps.
constexpr bool listedInNumberOrder()
{
    for (std::int32_t i = 0; i < kSqlStatementCount; ++i)
        if (static_cast<std::int32_t>(kListedStatements[i].value) != i)
            return false;
    return true;
}

static_assert(std::size(kListedStatements) == kSqlStatementCount, "kSqlStatementCount is not the length of the list");
static_assert(listedInNumberOrder(), "the statement list must be numbered 0, 1, 2... in list order");

// Filled once during static initialisation and only read afterwards.
const std::unordered_map<std::string_view, ESqlStatement>& nameMap()
{
    static const std::unordered_map<std::string_view, ESqlStatement> map = [] {
        std::unordered_map<std::string_view, ESqlStatement> m;
        m.reserve(kSqlStatementCount);
        for (std::int32_t i = 0; i < kSqlStatementCount; ++i)
            m.emplace(kListedStatements[i].name, kListedStatements[i].value);
        return m;
    }();
    return map;
}

[[maybe_unused]] const bool kNameMapBuilt = !nameMap().empty();

}  // namespace

std::optional<ESqlStatement> findSqlStatement(std::string_view name) noexcept
{
    const auto& map = nameMap();
    auto it = map.find(name);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

std::string_view sqlStatementName(std::int32_t id) noexcept
{
    return kListedStatements[id >= 0 && id < kSqlStatementCount ? id : 0].name;
}

const char* statementName(ESqlStatement statement) noexcept
{
    // Each name is a string literal spelled by the list, so its view ends at a terminating zero.
    return kListedStatements[static_cast<std::int32_t>(statement)].name.data();
}

ESqlStatement frontendQueryStatementForSection(std::string_view section)
{
    const auto found = findSqlStatement(section);
    if (found)
    {
        const auto number = static_cast<std::int32_t>(*found);
        if (number >= kFirstGridQuery && number <= kLastGridQuery)
            return *found;
    }
    throw std::invalid_argument("Unknown config section name to map a frontend query ESqlStatement value");
}

}  // namespace dbc
