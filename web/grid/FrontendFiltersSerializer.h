#pragma once

#include <memory>

#include "db/EDbmsType.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/FilterDefinition.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/QueryFilterClauses.h"
#include "web/grid/SessionPhase.h"

class IReporting;
namespace web
{
class VirtualUsersManager;
}  // namespace web
namespace dbc
{
class Connection;
}
namespace utils
{
class ITimeSource;
}

namespace json_generator
{

// Turns the user's part of a grid request (filter tree, grouping, selection, sort orders) into the SQL
// fragments of one statement, and marks the columns it names on the builder's column map. Request
// values reach the SQL only as numbers, single literals or literals quoted by the connection.
class FrontendFiltersSerializer
{
public:
    // virtualUsers may be null (no virtual user). Relative dates of the filters count back from the time
    // source's wall clock, read once per filter; it must outlive the serializer.
    FrontendFiltersSerializer(IReporting& reporting, const JGInputFilters& inputs, ColumnsManager& columns,
                              SessionPhase phase, dbc::EDbmsType dbms, const web::VirtualUsersManager* virtualUsers,
                              dbc::Connection& connection, const utils::ITimeSource& time);
    ~FrontendFiltersSerializer();

    FrontendFiltersSerializer(const FrontendFiltersSerializer&) = delete;
    FrontendFiltersSerializer& operator=(const FrontendFiltersSerializer&) = delete;

    // Each does nothing without a request or without its member.
    void serializeFilters(QueryFilterClauses& clauses);
    void serializeGrouping(QueryFilterClauses& clauses);
    void serializeSelection(QueryFilterClauses& clauses);
    void serializeSortOrders(QueryFilterClauses& clauses);

    // All four, in that order.
    void serializeAll(QueryFilterClauses& clauses);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace json_generator
