/*
 * Chooses which stored path a file condition reads and produces the joins that reach it. The
 * condition scope decides first: the process scopes use a process image, while the operation scope
 * uses the event's own file or the target process's image. Each route also records the file,
 * directory and mount point columns that the base class's condition request reads, so the join
 * request must come before it.
 */
#include "rules/sql/FileItemProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

std::vector<std::string> FileItemProviderSQLTranslator::joinStep(unsigned propertyIndex, EOperationType operation)
{
    std::vector<std::string> joins;
    if (m_context->conditionScope() != SqlConditionScope_Operation)
    {
        // The alias word must be set before the call, since addProcessImageJoins builds its
        // aliases and columns from it. No process join is added here: the clauses rely on
        // event_processes or parent_event_processes being in the statement already.
        m_alias = m_context->conditionScope() == SqlConditionScope_EventProcess ? "event" : "parent_event";
        addProcessImageJoins(propertyIndex, joins);
        return joins;
    }
    switch (operation)
    {
    case EOperationType::WriteFile:
    case EOperationType::DeleteFile:
    case EOperationType::RenameFile:
    case EOperationType::TruncateFile:
    case EOperationType::CreateProcess:
    case EOperationType::ModuleDrop:
    case EOperationType::LoadDLL:
    case EOperationType::OpenProcess:
    case EOperationType::ReadFile:
    case EOperationType::CreateNamedPipe:
    case EOperationType::LoadDriver:
    case EOperationType::UnloadDriver:
    case EOperationType::SetFileAttribute:
        m_alias = "event";
        if (needsFile(propertyIndex))
        {
            joins.push_back(SqlJoinBuilder("files", ESqlJoinType::Left)
                                .alias(fmt::format("{}_files", m_alias))
                                .on("fileId", "events.fileId")
                                .build());
        }
        if (needsDirectory(propertyIndex))
        {
            joins.push_back(SqlJoinBuilder("directories", ESqlJoinType::Left)
                                .alias(fmt::format("{}_directories", m_alias))
                                .on("dirId", "events.dirId")
                                .build());
        }
        // For Path only the directories table was joined, and the file column recorded here stays
        // unread. The mount point sits in the event row itself, so it needs no join.
        m_fileColumn = fmt::format("{0}_files.fileName", m_alias);
        m_directoryColumn = fmt::format("{0}_directories.dirName", m_alias);
        m_mountPointColumn = "events.mountPoint";
        return joins;
    case EOperationType::CodeInjection:
    case EOperationType::WmiExecution:
        m_alias = "event_target";
        // The target process row has to come first, because the image joins match on fileId and
        // dirId of event_target_processes.
        joins.push_back(targetProcessJoin());
        addProcessImageJoins(propertyIndex, joins);
        return joins;
    default:
        throw UnsupportedRuleSyntax(
            "FileItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    }
}

// Appends the image's name and directory joins for the process that m_alias names. Process rows
// refer to modules_file and modules_directory, not to the files and directories tables that event
// rows use, so the ids of the two must not be mixed.
void FileItemProviderSQLTranslator::addProcessImageJoins(unsigned propertyIndex, std::vector<std::string>& joins)
{
    if (needsFile(propertyIndex))
    {
        joins.push_back(SqlJoinBuilder("modules_file", ESqlJoinType::Left)
                            .alias(fmt::format("{}_modules_files", m_alias))
                            .on("mfId", fmt::format("{}_processes.fileId", m_alias))
                            .build());
    }
    if (needsDirectory(propertyIndex))
    {
        joins.push_back(SqlJoinBuilder("modules_directory", ESqlJoinType::Left)
                            .alias(fmt::format("{}_modules_directories", m_alias))
                            .on("mdId", fmt::format("{}_processes.dirId", m_alias))
                            .build());
    }
    m_fileColumn = fmt::format("{0}_modules_files.mfName", m_alias);
    m_directoryColumn = fmt::format("{0}_modules_directories.mdName", m_alias);
    m_mountPointColumn = fmt::format("{0}_processes.mountPoint", m_alias);
}

}  // namespace rules
