#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/utils/Ticks.h"
#include "common/utils/TypedUuid.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/QueryBuilderResult.h"
#include "web/grid/SessionPhase.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace dbc
{
class Connection;
}
namespace groups
{
class IGroupsManager;
}
namespace utils
{
class ITimeSource;
}

namespace json_generator
{

// What #SESSION.IDS stands for: a list of ids as text, or the statements of a selection.
using IdsSource = std::variant<std::string, QueryBuilderResult>;
using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

// Writes one statement template of a grid query as SQL for the database in use: expands the pattern
// macros and aliases with the request's fragments, the user's access restriction and the columns in
// use. One builder per template and run, used once by one thread.
class QueryBuilder
{
public:
    // virtualUsers may be null. time dates the request's relative filters.
    QueryBuilder(IReporting& reporting, groups::IGroupsManager& groupsManager,
                 const dbc::ISqlStatementsHandler& catalogue, dbc::Connection& connection, const JGInputFilters& inputs,
                 const UserUuid& user, const ColumnsManager& columns, const std::map<std::string, std::string>& aliases,
                 SessionPhase phase, const web::VirtualUsersManager* virtualUsers, utils::Ticks maxExecutionTime,
                 std::optional<MaxIdCondition> maxIdCondition, std::optional<IdsSource> idsSource, bool noOrdering,
                 const utils::ITimeSource& time);
    ~QueryBuilder();

    QueryBuilder(const QueryBuilder&) = delete;
    QueryBuilder& operator=(const QueryBuilder&) = delete;

    // The previous builder's result extended by this template's statements.
    QueryBuilderResult build(const std::string& templateText, std::int64_t sourceLine, QueryBuilderResult previous);

    // The columns with the usage bits the build set (and the "count" column #COUNT.COLUMN may add).
    const ColumnsManager& columns() const noexcept;

    // Expands the aliases and macros of a text; exposed for the pattern handlers and tests.
    std::string expandPatterns(const std::string& text, std::optional<std::int64_t> sourceLine);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace json_generator
