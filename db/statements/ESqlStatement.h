#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "db/statements/SqlStatementId.h"

// Every statement the server runs, the categories of statement work and the grid queries, numbered
// without gaps. The numbers key statistics, throttling and the prepared-statement cache; the names
// appear only in the statement catalogue, the grid query definitions and settings.
enum class ESqlStatement : std::int32_t
{
#define VQ_SQL_STATEMENT(name, number) name = number,
#include "db/statements/SqlStatementList.def"
#undef VQ_SQL_STATEMENT
};

namespace dbc
{

// The length of the list; the build checks it against the list.
inline constexpr std::int32_t kSqlStatementCount = 999;
// Statements with a text in the catalogue: the dialect fragments, the transaction statements,
// the insert template and every statement of the database users.
inline constexpr std::int32_t kFirstCatalogueStatement = static_cast<std::int32_t>(ESqlStatement::UTC_TIMESTAMP);
inline constexpr std::int32_t kLastCatalogueStatement =
    static_cast<std::int32_t>(ESqlStatement::CLEAN_UP_GENERATED_EXCLUSIONS_FOR_EDR_DATA_EXPORT);
// Names of the grid query definitions.
inline constexpr std::int32_t kFirstGridQuery = static_cast<std::int32_t>(ESqlStatement::machines);
inline constexpr std::int32_t kLastGridQuery = static_cast<std::int32_t>(ESqlStatement::notifications);
// Statements added after the grid queries have a text in the catalogue too; they run to the end of the list.
inline constexpr std::int32_t kFirstAddedStatement = kLastGridQuery + 1;

// The value of a name (exact, case-sensitive match), or nothing for an unknown name.
std::optional<ESqlStatement> findSqlStatement(std::string_view name) noexcept;

// The enumerator name of a number ("PREPARE_STATEMENT" for 2); "MISC" for a number out of range.
std::string_view sqlStatementName(std::int32_t id) noexcept;

// The enumerator name as a zero-terminated constant text, for database error logs. The value must be
// one of the listed numbers; it is not checked.
const char* statementName(ESqlStatement statement) noexcept;

// The grid query named by a stored configuration section. std::invalid_argument "Unknown config section
// name to map a frontend query ESqlStatement value" for an unknown name and for the name of a statement
// that is not a grid query.
ESqlStatement frontendQueryStatementForSection(std::string_view section);

inline constexpr bool isCatalogueStatement(std::int32_t id) noexcept
{
    return (id >= kFirstCatalogueStatement && id <= kLastCatalogueStatement) ||
           (id >= kFirstAddedStatement && id < kSqlStatementCount);
}

// The statement's place among the catalogue's texts; only for catalogue statements.
inline constexpr std::size_t catalogueIndex(std::int32_t id) noexcept
{
    return static_cast<std::size_t>(id <= kLastCatalogueStatement
                                        ? id - kFirstCatalogueStatement
                                        : id - kFirstAddedStatement + kLastCatalogueStatement -
                                              kFirstCatalogueStatement + 1);
}

// The number of statements with a text in the catalogue.
inline constexpr std::size_t kCatalogueStatementCount =
    catalogueIndex(kSqlStatementCount - 1) + (kSqlStatementCount > kFirstAddedStatement ? 1 : 0);

}  // namespace dbc
