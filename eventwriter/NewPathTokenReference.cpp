#include "eventwriter/NewPathTokenReference.h"

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"

namespace eventwriter
{

NewPathTokenReference::NewPathTokenReference(std::u16string_view text, bool isFile) : m_text(text), m_isFile(isFile)
{
    const std::size_t width = isFile ? sql_values::kFileNameWidth : sql_values::kDirectoryNameWidth;
    if (m_text.size() > width)
        throwSqlWriterError(fmt::format("Exceeded db column length for {} token: '{}'", isFile ? "file" : "directory",
                                        utils::toUtf8(m_text)));
}

void NewPathTokenReference::save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    if (m_id != -1)
        return;
    auto insert = connection.prepareCachedStatement(statements.getStatement(
        m_isFile ? dbc::sqlStatement<"INSERT_MODULE_FILE">() : dbc::sqlStatement<"INSERT_MODULE_DIRECTORY">()));
    insert->setWString(0, m_text);
    if (insert->executeUpdate() == 0)
    {
        auto select = connection.prepareCachedStatement(
            statements.getStatement(m_isFile ? dbc::sqlStatement<"GET_MODULE_FILE_BY_NAME">()
                                             : dbc::sqlStatement<"GET_MODULE_DIRECTORY_BY_NAME">()));
        select->setWString(0, m_text);
        auto rows = select->executeQuery();
        if (!rows || !rows->next())
            throwSqlWriterError(fmt::format("Could not insert nor select a path token: '{}'", utils::toUtf8(m_text)));
        m_id = rows->getInt32(0);
        return;
    }
    std::uint32_t id = 0;
    if (!connection.lastInsertId32(id))
        throwSqlWriterError(
            fmt::format("Retrieving last inserted id failed for path token: '{}'", utils::toUtf8(m_text)));
    m_id = static_cast<std::int32_t>(id);
}

}  // namespace eventwriter
