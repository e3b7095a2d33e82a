/*
 * Moves one batch of rows into a table by way of a temporary file. The constructor picks the
 * serializer for the database type and a directory, write fills and closes the file, and
 * loadIntoTable or loadWith then hands its path to the connection, so write must have succeeded
 * first. The private directories are shared by the whole process, one for each base, and are
 * registered with LocalInfileDirectories when they are made.
 */
#include "db/bulk/BulkLoadFile.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "db/Connection.h"
#include "db/bulk/LocalInfileDirectories.h"
#include "db/bulk/MicrosoftSQLBulkSerializer.h"
#include "db/bulk/SqlBulkSerializationException.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace dbc
{

namespace
{

const std::filesystem::path& systemTemporaryDirectory()
{
    static const std::filesystem::path path = [] {
        std::error_code ec;
        auto p = std::filesystem::temp_directory_path(ec);
        return ec ? std::filesystem::path("/tmp") : p;
    }();
    return path;
}

// Only these characters reach the LOAD DATA statement as the file name; our own names never hold others.
bool isPlainPath(const std::string& path)
{
    // The path goes into the SQL as raw text between single quotes, so a quote or backslash in it
    // would change the statement. The configured base is part of the path: one with a space, such
    // as "/data/my bulk", is refused as well.
    for (char c : path)
    {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                        c == '_' || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return !path.empty();
}

}  // namespace

std::filesystem::path BulkLoadFile::privateDirectory(const std::filesystem::path& base)
{
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::filesystem::path> directories;
    // Held until the new directory is stored, so two threads asking for the same base cannot make
    // two.
    std::lock_guard lock(mutex);
    auto it = directories.find(base);
    if (it != directories.end())
        return it->second;
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string pattern = (base / "vqserver-bulk-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards. A
    // failed create_directories shows up here too; the failure is not stored, so the next call
    // tries again.
    if (!::mkdtemp(pattern.data()))
        return {};
    // Has to follow mkdtemp: registration resolves the canonical path, which needs an existing
    // directory.
    dbc::LocalInfileDirectories::allow(pattern);
    return directories.emplace(base, pattern).first->second;
}

BulkLoadFile::BulkLoadFile(const ISqlStatementsHandler& statements, const utils::ConfigurationManager* configuration)
    : m_statements(statements), m_serializer(dbc::createBulkSerializer(statements.getDbmsType()))
{
    std::filesystem::path base = systemTemporaryDirectory();
    if (configuration)
        base = configuration->getStringAtPath("Server.TemporaryBulksDirectory", base.string());
    // An empty path is no error yet; write throws when it finds one.
    m_directory = base.empty() ? base : privateDirectory(base);
}

BulkLoadFile::~BulkLoadFile() = default;

void BulkLoadFile::write(const std::function<bool(dbc::SqlBulkSerializer*)>& writer)
{
    if (m_directory.empty())
        throw dbc::SqlBulkSerializationException("Could not create a temp file path for bulk insert");
    if (!m_serializer->openFile(m_directory))
        throw dbc::SqlBulkSerializationException(
            fmt::format("Could not create a file in '{}' for bulk insertion", m_directory.string()));
    bool ok = writer(m_serializer.get());
    // The flag is set while the writer runs, so a batch with unconvertible text fails even if the
    // writer returned true.
    if (auto* native = dynamic_cast<dbc::MicrosoftSQLBulkSerializer*>(m_serializer.get());
        native && native->hadInvalidText())
        ok = false;
    // closeFile stands first so that the file is flushed and closed even when ok is already false.
    ok = m_serializer->closeFile() && ok;
    if (!ok)
        throw dbc::SqlBulkSerializationException(
            fmt::format("Failed to serialize data in file '{}' for bulk insertion", m_directory.string()));
}

void BulkLoadFile::loadIntoTable(dbc::Connection* connection, const std::string& table, const std::string& columns)
{
    const std::string path = m_serializer->path().string();
    if (m_serializer->usesNativeBulkCopy())
    {
        connection->bulkCopy(table, path, columns);
        return;
    }
    if (!isPlainPath(path))
        throw dbc::SqlBulkSerializationException(fmt::format("Unexpected bulk file name '{}'", path));
    const dbc::SqlRequest request =
        m_statements.formatStatement(dbc::sqlStatement<"BULK_INSERT">(), dbc::SqlIdentifier(table),
                                     dbc::SqlFragment("'" + path + "'"), dbc::SqlFragment(columns));
    connection->createStatement()->execute(request);
}

void BulkLoadFile::loadWith(dbc::Connection* connection, ESqlStatement load)
{
    const std::string path = m_serializer->path().string();
    // A load statement can only name a text file, so a native bulk file is refused like a bad
    // path.
    if (m_serializer->usesNativeBulkCopy() || !isPlainPath(path))
        throw dbc::SqlBulkSerializationException(fmt::format("Unexpected bulk file name '{}'", path));
    connection->createStatement()->execute(m_statements.formatStatement(load, dbc::SqlFragment("'" + path + "'")));
}

}  // namespace dbc
