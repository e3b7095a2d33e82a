#pragma once

#include <optional>
#include <string>

#include "common/json/JsonValue.h"
#include "common/utils/Ticks.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/FilterDefinition.h"

namespace web
{
class VirtualUsersManager;
}  // namespace web

namespace json_generator
{

// Checks one leaf of a filter tree and turns it into a FilterDefinition. Relative dates and the virtual
// user are rewritten here and nowhere else. `now` is the time a relative date counts back from.
// virtualUsers may be null (no virtual user).

// The leaf object as the tree walk found it: {"<frontendId>": {"<operator>": operand}}. Shape errors are
// JsonGeneratorError with the request line of the offending value.
FilterDefinition makeFilterDefinition(const utils::JsonValuePtr& leaf, const ColumnsManager& columns,
                                      const web::VirtualUsersManager* virtualUsers, utils::TimePoint now);

// Column and operand checks; they throw utils::JsonError.
FilterDefinition createFilterDefinition(const ColumnsManager& columns, const std::string& frontendId,
                                        const std::string& operatorName, const utils::JsonValuePtr& operand,
                                        const web::VirtualUsersManager* virtualUsers, utils::TimePoint now);

FilterDefinition validateFilterByType(const ColumnInfo& column, const std::string& frontendId,
                                      const std::string& upperOperator, const utils::JsonValuePtr& operand,
                                      utils::TimePoint now, const web::VirtualUsersManager* virtualUsers);

FilterDefinition validateTimestampFilter(const std::string& frontendId, const std::string& upperOperator,
                                         const utils::JsonValuePtr& operand, utils::TimePoint now);

FilterDefinition validateSystemUserFilter(const std::string& frontendId, const std::string& upperOperator,
                                          const utils::JsonValuePtr& operand,
                                          const web::VirtualUsersManager* virtualUsers);

// "<n><h|d|w|m|y> <offset minutes>" as the UTC time "YYYY-MM-DD hh:mm:ss" of the boundary it stands for;
// null when the text is no relative date.
utils::JsonValuePtr makeRelativeDateValue(const std::string& text, const std::string& upperOperator,
                                          utils::TimePoint now);

// ASCII a-z to A-Z; other bytes unchanged.
std::string upperAscii(std::string text);

}  // namespace json_generator
