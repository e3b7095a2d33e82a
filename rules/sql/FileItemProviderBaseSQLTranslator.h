#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SQLPropertyAccessStatement.h"

namespace rules
{

// The SQL of the file components over a path stored in three columns: the location kind (the
// "mount point"), the directory and the file name. The component's join step chooses the tables and
// records the three columns; the conditions are the same for every component. Stored paths of
// Linux locations (kind 256 and above) kept their case and are compared as written, all others
// ignoring case.
template <class Provider>
class FileItemProviderBaseSQLTranslator : public Provider, public IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit FileItemProviderBaseSQLTranslator(const ISqlTranslationContext& context) : m_context(&context) {}

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override
    {
        if (propertyIndex > Provider::ADS)
            throw UnsupportedRuleSyntax(
                "FileItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
        return joinStep(propertyIndex, operation);
    }

    // Every text of the comparator is parenthesised, and so is the whole: a comparator's text may
    // hold an OR (an In list, a negation), which must not bind to the surrounding ANDs.
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override
    {
        (void)operation;
        const auto text = [&](bool caseSensitive, const char* pattern) {
            SQLPropertyAccessStatement statement{AlwaysFalseAccess{}, m_context};
            if (caseSensitive)
                statement.access = CaseSensitiveTextAccess{m_fileColumn, pattern};
            else
                statement.access = CaseInsensitiveTextAccess{m_fileColumn, pattern};
            return comparator(statement);
        };
        const auto byKind = [&](const char* pattern) {
            return fmt::format("({0} >= {1} AND ({2}) OR {0} < {1} AND ({3}))", m_mountPointColumn, kFirstLinuxKind,
                               text(true, pattern), text(false, pattern));
        };
        switch (propertyIndex)
        {
        case Provider::FileNameWithoutExtension:
            // The stored name is the value itself or the value followed by an extension.
            return fmt::format("({0} >= {1} AND (({2}) OR ({3})) OR {0} < {1} AND (({4}) OR ({5})))",
                               m_mountPointColumn, kFirstLinuxKind, text(true, ""), text(true, "{0}.%"),
                               text(false, ""), text(false, "{0}.%"));
        case Provider::Extension:
            return byKind("%.{0}");
        case Provider::FileName:
            return byKind("");
        case Provider::ADS:
            return byKind("%:{0}");
        case Provider::Path:
            return comparator(
                SQLPropertyAccessStatement{PathAccess{m_mountPointColumn, m_directoryColumn, std::nullopt}, m_context});
        case Provider::FullPath:
            return comparator(
                SQLPropertyAccessStatement{PathAccess{m_mountPointColumn, m_directoryColumn, m_fileColumn}, m_context});
        case Provider::NameLength:
            return comparator(SQLPropertyAccessStatement{
                ScalarAccess{fmt::format(
                    fmt::runtime(m_context->expandMacros("#STRLEN(#FUNCTION.CALL{fnRemoveFileExtension}({0}))")),
                    m_fileColumn)},
                m_context});
        default:
            throw UnsupportedRuleSyntax(
                "FileItemProviderSQLTranslator::getPropertyConditionStatement unsupported property");
        }
    }

protected:
    static constexpr int kFirstLinuxKind = 256;

    // The clauses the property needs for the operation; records the alias word and the columns.
    virtual std::vector<std::string> joinStep(unsigned propertyIndex, EOperationType operation) = 0;

    // Whether the property needs the file name row / the directory row.
    static bool needsFile(unsigned propertyIndex) noexcept { return propertyIndex != Provider::Path; }
    static bool needsDirectory(unsigned propertyIndex) noexcept
    {
        return propertyIndex == Provider::Path || propertyIndex == Provider::FullPath;
    }

    const ISqlTranslationContext* m_context;
    std::string m_alias;
    std::string m_fileColumn;
    std::string m_directoryColumn;
    std::string m_mountPointColumn;
};

}  // namespace rules
