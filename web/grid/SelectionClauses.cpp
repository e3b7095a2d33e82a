#include "web/grid/SelectionClauses.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/reporting/IReporting.h"
#include "web/grid/ColumnInfo.h"
#include "web/grid/JsonGeneratorError.h"

namespace json_generator
{
namespace selection_clauses_detail
{

ColumnsManager::Entry& selectionColumn(ColumnsManager& columns, const std::string& frontendId)
{
    ColumnsManager::Entry* entry = columns.find(frontendId);
    if (entry == nullptr)
        throw JsonGeneratorError(
            fmt::format("The frontend id: '{0}' was not found in database column map!", frontendId));
    return *entry;
}

bool isInteger(const utils::JsonValue& value) noexcept
{
    // An unsigned number above the signed range is no row id.
    return value.kind() == utils::JsonValue::Int || (value.kind() == utils::JsonValue::UInt && value.intValue() >= 0);
}

SelectionItem parseItem(const utils::JsonValuePtr& element, IReporting& reporting)
{
    const utils::JsonObject& object = element->asObject();
    SelectionItem item;

    utils::JsonValuePtr groupColumn = object.find("groupColumn");
    if (groupColumn && groupColumn->isString())
    {
        item.groupColumn = groupColumn->text();
        if (!item.groupColumn.empty())
        {
            utils::JsonValuePtr groupValue = object.find("groupValue");
            if (groupValue && isInteger(*groupValue))
            {
                item.groupValue = groupValue->intValue();
                item.hasGroupValue = true;
            }
            else
            {
                reporting.log(Error, "Wrong type of groupValue field in the selection!");
            }
        }
    }
    else if (groupColumn)
    {
        reporting.log(Error, "Wrong type of groupColumn field in the selection!");
    }

    utils::JsonValuePtr column = object.find("column");
    if (column && column->isString())
        item.column = column->text();
    else
        reporting.log(Error, "Wrong type ({}) of column field in the selection!",
                      column ? static_cast<int>(column->kind()) : -1);

    utils::JsonValuePtr uniqueIds = object.find("uniqueIds");
    if (uniqueIds && uniqueIds->isArray())
    {
        for (const utils::JsonValuePtr& id : uniqueIds->asArray().elements())
        {
            if (isInteger(*id))
                item.uniqueIds.push_back(id->intValue());
            else if (!id->isString())
                reporting.log(Error, "Wrong type of uniqueId in the selection!");
        }
    }
    else
    {
        reporting.log(Error, "Wrong type of uniqueIds array in the selection!");
    }

    utils::JsonValuePtr selectAll = object.find("selectAll");
    if (selectAll && (selectAll->kind() == utils::JsonValue::True || selectAll->kind() == utils::JsonValue::False))
        item.selectAll = selectAll->kind() == utils::JsonValue::True;
    else
        reporting.log(Error, "Wrong type of selectAll field in the selection!");
    return item;
}

}  // namespace selection_clauses_detail

std::vector<SelectionItem> parseSelection(const utils::JsonValuePtr& request, IReporting& reporting)
{
    std::vector<SelectionItem> items;
    if (!request)
        return items;
    utils::JsonValuePtr selection = request->asObject().find("selection");
    if (!selection || !selection->isArray())
        return items;
    for (const utils::JsonValuePtr& element : selection->asArray().elements())
        items.push_back(selection_clauses_detail::parseItem(element, reporting));
    return items;
}

std::vector<SelectionClause> buildSelectionClauses(const std::vector<SelectionItem>& items, ColumnsManager& columns,
                                                   SessionPhase phase)
{
    std::vector<SelectionClause> clauses;
    if (items.empty())
        return clauses;
    const bool selectAllMode = items.front().selectAll;
    clauses.reserve(items.size());
    for (const SelectionItem& item : items)
    {
        SelectionClause clause;
        if (!item.groupColumn.empty())
        {
            ColumnsManager::Entry& entry = selection_clauses_detail::selectionColumn(columns, item.groupColumn);
            const std::string group = columnReference(entry.column, phase);
            entry.usage |= column_usage::kWhere;
            if (item.hasGroupValue)
            {
                // The group 0 also holds the rows without a value: they are in it, and in no other group,
                // so removing any other group keeps them.
                std::string condition = "(" + group;
                if (item.groupValue == 0)
                    condition += (selectAllMode ? " IS NOT NULL AND " : " IS NULL OR ") + group;
                else if (selectAllMode)
                    condition += " IS NULL OR " + group;
                condition += fmt::format("{}{})", selectAllMode ? " != " : " = ", item.groupValue);
                clause.groupCondition = std::move(condition);
            }
        }
        if (!item.column.empty())
        {
            ColumnsManager::Entry& entry = selection_clauses_detail::selectionColumn(columns, item.column);
            clause.columnReference = columnReference(entry.column, phase);
            entry.usage |= column_usage::kWhere;
        }
        // Ids without their column would leave " IN (...)" without a left side.
        if (clause.columnReference.empty() && !item.uniqueIds.empty())
            throw JsonGeneratorError("The ids of a selection item need the column they belong to!");
        clause.ids = item.uniqueIds;
        clause.selectAll = item.selectAll;
        clauses.push_back(std::move(clause));
    }
    return clauses;
}

std::string selectionCondition(const std::vector<SelectionClause>& clauses)
{
    bool exclude = false;
    std::string text;
    // The mode can change after the last part was written, so the joiner to cut is the one written.
    std::size_t lastJoiner = 0;
    for (const SelectionClause& clause : clauses)
    {
        if (clause.groupCondition.empty())
            exclude = clause.selectAll;
        std::string idList;
        if (!clause.ids.empty())
            idList = fmt::format("{}{}{})", clause.columnReference, clause.selectAll ? " NOT IN (" : " IN (",
                                 fmt::join(clause.ids, ","));
        // In exclude mode a group counts when it is removed as a whole, in include mode when it is
        // selected as a whole; its ids then correct that choice.
        const bool groupCounts = !clause.groupCondition.empty() && (exclude ? !clause.selectAll : clause.selectAll);
        std::string part = groupCounts ? clause.groupCondition : std::string();
        if (!part.empty() && !idList.empty())
            part += exclude ? " OR " : " AND ";
        part += idList;
        if (!part.empty())
        {
            const std::string_view joiner = exclude ? " AND " : " OR ";
            text += fmt::format("({}){}", part, joiner);
            lastJoiner = joiner.size();
        }
    }
    if (text.empty())
        return text;
    text.resize(text.size() - lastJoiner);
    return "(" + text + ") ";
}

}  // namespace json_generator
