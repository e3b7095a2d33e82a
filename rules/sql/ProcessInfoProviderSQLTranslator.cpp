#include "rules/sql/ProcessInfoProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

ProcessInfoProviderSQLTranslator::ProcessInfoProviderSQLTranslator(const ISqlTranslationContext& context)
    : m_context(&context)
{
}

std::vector<std::string> ProcessInfoProviderSQLTranslator::getPropertyTableJoinStatement(unsigned propertyIndex,
                                                                                         EOperationType operation)
{
    (void)operation;
    m_alias = m_context->conditionScope() != SqlConditionScope_EventProcess ? "parent_event" : "event";
    const auto join = [this](const char* table, const std::string& alias, const char* column,
                             const char* processColumn) {
        return SqlJoinBuilder(table, ESqlJoinType::Left)
            .alias(alias)
            .on(column, fmt::format(fmt::runtime(processColumn), m_alias))
            .build();
    };
    switch (propertyIndex)
    {
    case CommandLine:
    case CaseSensitiveCommandLine:
    case CommandLineLength:
        return {join("processes_command_lines", fmt::format("{}_processes_command_lines", m_alias), "cmdLineId",
                     "{}_processes.cmdLineId")};
    case ProcessOwner:
    case ProcessOwnerSID:
        return {join("process_owners", fmt::format("{}_process_owners", m_alias), "ownerId", "{}_processes.ownerId")};
    case IntegrityLevel:
    case Compromised:
        return {};
    case LnkPath:
        return {
            join("modules_directory", fmt::format("{}_modules_directory", m_alias), "mdId", "{}_processes.lnkDirId"),
            join("modules_file", fmt::format("{}_modules_file", m_alias), "mfId", "{}_processes.lnkFileId")};
    default:
        throw UnsupportedRuleSyntax("ProcessInfoProviderSQLTranslator::getPropertyTableJoinStatement not implemented");
    }
}

std::string ProcessInfoProviderSQLTranslator::getPropertyConditionStatement(unsigned propertyIndex,
                                                                            const SqlComparatorCallback& comparator,
                                                                            EOperationType operation)
{
    (void)operation;
    const auto column = [this](const char* format) { return fmt::format(fmt::runtime(format), m_alias); };
    SQLPropertyAccessStatement statement{AlwaysFalseAccess{}, m_context};
    switch (propertyIndex)
    {
    case CommandLine:
        statement.access = CaseInsensitiveTextAccess{column("{0}_processes_command_lines.cmdLineData"), {}};
        break;
    case CaseSensitiveCommandLine:
        statement.access = CaseSensitiveTextAccess{column("{0}_processes_command_lines.cmdLineData"), {}};
        break;
    case CommandLineLength:
        statement.access = ScalarAccess{fmt::format(
            fmt::runtime(m_context->expandMacros("#STRLEN({0}_processes_command_lines.cmdLineData)")), m_alias)};
        break;
    case ProcessOwner:
        statement.access = CaseInsensitiveTextAccess{column("{0}_process_owners.username"), {}};
        break;
    case ProcessOwnerSID:
        // SIDs are stored as the agents send them, in a binary collation; the rule's value is lower case.
        statement.access = CaseInsensitiveTextAccess{column("LOWER({0}_process_owners.sid)"), {}};
        break;
    case IntegrityLevel:
        statement.access = ScalarAccess{column("{0}_processes.integrityLevel")};
        break;
    case Compromised:
        // The compromised mark is bit 1 of the stored process flags; a row without flags is a process
        // that is not compromised, as in memory, and not one that is neither.
        statement.access = PredicateAccess{fmt::format("(COALESCE({}_processes.flags, 0) & {}) > 0", m_alias, 2)};
        break;
    case LnkPath:
        statement.access = PathAccess{column("{}_processes.lnkMountPoint"), column("{}_modules_directory.mdName"),
                                      column("{}_modules_file.mfName")};
        break;
    default:
        throw UnsupportedRuleSyntax("ProcessInfoProviderSQLTranslator::getPropertyConditionStatement not implemented");
    }
    return comparator(statement);
}

}  // namespace rules
