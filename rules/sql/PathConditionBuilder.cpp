#include "rules/sql/PathConditionBuilder.h"

#include <fmt/format.h>

#include "events/model/LocationPrefixTable.h"
#include "events/model/PrefixedPath.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/PropertyTypeStringBase.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "rules/sql/SqlConditionsJoin.h"

using events::LocationPrefixTable;
using events::PrefixedPath;

namespace rules
{

PathConditionBuilder::PathConditionBuilder(const PrefixedPath& value, const PathAccess& access,
                                           const ISqlTranslationContext& context)
    : m_value(value),
      m_access(access),
      m_context(context),
      m_separator(LocationPrefixTable::separatorOf(value.kind)),
      m_path(value.relativePath())
{
    const auto lastSeparator = m_path.rfind(m_separator);
    const std::size_t fileStart = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;
    m_fileName = m_path.substr(fileStart);
    m_directory = m_path.substr(0, fileStart);
}

std::string PathConditionBuilder::build(EComparisonOperator op)
{
    switch (op)
    {
    case EComparisonOperator::Is:
        addIs();
        break;
    case EComparisonOperator::Starts:
        addStarts();
        break;
    case EComparisonOperator::Contains:
        addContains();
        break;
    case EComparisonOperator::Ends:
        addEnds();
        break;
    default:
        throw UnsupportedRuleSyntax("PropertyType<PT_Path>: toSqlComparator not implemented!");
    }
    return sql_common::joinConditionsAnd(m_conditions);
}

bool PathConditionBuilder::isPlainKind() const noexcept
{
    return m_value.kind == 0 || m_value.kind == 64 || m_value.kind == 256;
}

bool PathConditionBuilder::beginsWithSeparator() const noexcept
{
    return !m_path.empty() && m_path.front() == m_separator;
}

std::string PathConditionBuilder::kindTest() const
{
    return fmt::format("{} = {}", m_access.locationKindColumn, m_value.kind);
}

std::string PathConditionBuilder::locatedTest() const
{
    return fmt::format("{0} <> {1} AND {0} <> {2} AND {0} <> {3} ", m_access.locationKindColumn, 0, 64, 256);
}

std::string PathConditionBuilder::fullPathColumn() const
{
    return fmt::format("CONCAT({}, {})", m_access.directoryColumn, *m_access.fileNameColumn);
}

std::string PathConditionBuilder::textTest(EComparisonOperator op, std::u16string_view text,
                                           const std::string& column) const
{
    return PropertyTypeStringBase::toSqlComparator(text, op, column, std::string(), m_context, false);
}

void PathConditionBuilder::add(std::string condition)
{
    if (!condition.empty())
        m_conditions.insert(std::move(condition));
}

void PathConditionBuilder::addIs()
{
    add(kindTest());
    if (m_access.fileNameColumn)
    {
        add(textTest(EComparisonOperator::Is, m_directory, m_access.directoryColumn));
        add(textTest(EComparisonOperator::Is, m_fileName, *m_access.fileNameColumn));
        return;
    }
    std::u16string directory(m_path);
    if (directory.empty() || directory.back() != m_separator)
        directory.push_back(m_separator);
    add(textTest(EComparisonOperator::Is, directory, m_access.directoryColumn));
}

void PathConditionBuilder::addStarts()
{
    add(kindTest());
    if (m_path.empty())
        return;
    if (m_access.fileNameColumn && !m_fileName.empty())
        add(textTest(EComparisonOperator::Starts, m_path, fullPathColumn()));
    else
        add(textTest(EComparisonOperator::Starts, m_path, m_access.directoryColumn));
}

void PathConditionBuilder::addContains()
{
    if (m_path.empty())
    {
        add(kindTest());
        return;
    }
    if (!isPlainKind())
    {
        addStarts();
        return;
    }
    std::set<std::string> alternatives;
    const auto insert = [&alternatives](std::string condition) {
        if (!condition.empty())
            alternatives.insert(std::move(condition));
    };
    if (!m_access.fileNameColumn || m_fileName.empty())
    {
        insert(textTest(EComparisonOperator::Contains, m_path, m_access.directoryColumn));
        if (beginsWithSeparator())
            insert(sql_common::joinConditionsAnd(
                {locatedTest(), textTest(EComparisonOperator::Starts, m_path.substr(1), m_access.directoryColumn)}));
    }
    else if (m_directory.empty())
    {
        insert(textTest(EComparisonOperator::Contains, m_path, m_access.directoryColumn));
        insert(textTest(EComparisonOperator::Contains, m_fileName, *m_access.fileNameColumn));
    }
    else
    {
        insert(textTest(EComparisonOperator::Contains, m_path, fullPathColumn()));
        if (beginsWithSeparator())
            insert(sql_common::joinConditionsAnd(
                {locatedTest(), textTest(EComparisonOperator::Starts, m_path.substr(1), fullPathColumn())}));
    }
    add(joinSqlOrConditions(alternatives));
}

void PathConditionBuilder::addEnds()
{
    if (!isPlainKind())
    {
        addIs();
        return;
    }
    std::set<std::string> alternatives;
    const auto insert = [&alternatives](std::string condition) {
        if (!condition.empty())
            alternatives.insert(std::move(condition));
    };
    if (!m_access.fileNameColumn)
    {
        insert(textTest(EComparisonOperator::Ends, m_path, m_access.directoryColumn));
        if (beginsWithSeparator())
            insert(sql_common::joinConditionsAnd(
                {locatedTest(), textTest(EComparisonOperator::Is, m_path.substr(1), m_access.directoryColumn)}));
    }
    else if (m_directory.size() < 2)
    {
        insert(textTest(EComparisonOperator::Ends, m_fileName, *m_access.fileNameColumn));
    }
    else
    {
        insert(textTest(EComparisonOperator::Ends, m_path, fullPathColumn()));
        if (beginsWithSeparator())
            insert(sql_common::joinConditionsAnd(
                {locatedTest(), textTest(EComparisonOperator::Is, m_path.substr(1), fullPathColumn())}));
    }
    add(joinSqlOrConditions(alternatives));
}

}  // namespace rules
