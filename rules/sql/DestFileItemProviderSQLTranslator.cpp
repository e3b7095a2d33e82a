/*
 * Reaches the rename row of an event and, from there, its file name and directory rows, and
 * records the columns that hold the three path parts. The base class runs this step from its join
 * request and reads the columns in its condition request, so the join request has to come first.
 */
#include "rules/sql/DestFileItemProviderSQLTranslator.h"

#include <fmt/format.h>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace rules
{

std::vector<std::string> DestFileItemProviderSQLTranslator::joinStep(unsigned propertyIndex, EOperationType operation)
{
    if (operation != EOperationType::RenameFile)
    {
        throw UnsupportedRuleSyntax(
            "DestFileItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    }
    m_alias = "event";
    const std::string rename = fmt::format("{}_file_rename", m_alias);
    std::vector<std::string> joins;
    // The rename row comes first because the later clauses take fileId and dirId from it. FullPath
    // yields three joins, Path and FileName two each.
    joins.push_back(SqlJoinBuilder("events_file_rename", ESqlJoinType::Left)
                        .alias(rename)
                        .on("eventId", "events.eventId")
                        .on("timestamp", "events.timestamp")
                        .build());
    if (needsFile(propertyIndex))
    {
        joins.push_back(SqlJoinBuilder("files", ESqlJoinType::Left)
                            .alias(fmt::format("{}_file_rename_files", m_alias))
                            .on("fileId", fmt::format("{}_file_rename.fileId", m_alias))
                            .build());
    }
    if (needsDirectory(propertyIndex))
    {
        joins.push_back(SqlJoinBuilder("directories", ESqlJoinType::Left)
                            .alias(fmt::format("{}_file_rename_directories", m_alias))
                            .on("dirId", fmt::format("{}_file_rename.dirId", m_alias))
                            .build());
    }
    // All three columns are recorded even when a table was not joined; the base reads just those
    // the property needs, so Path leaves the file column alone.
    m_fileColumn = fmt::format("{0}_file_rename_files.fileName", m_alias);
    m_directoryColumn = fmt::format("{0}_file_rename_directories.dirName", m_alias);
    m_mountPointColumn = fmt::format("{0}_file_rename.mountPoint", m_alias);
    return joins;
}

}  // namespace rules
