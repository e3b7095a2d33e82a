#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "db/bulk/SqlBulkSerializer.h"

namespace utils
{
class ConfigurationManager;
}

namespace dbc
{

class ISqlStatementsHandler;

}  // namespace dbc

enum class ESqlStatement : std::int32_t;

namespace dbc
{
class Connection;
}

namespace dbc
{

// One batch of rows in a temporary bulk file, loaded into a table in one operation. The file lives in a
// private directory of this process (mode 0700) below `Server.TemporaryBulksDirectory`, is created
// exclusively with mode 0600 and is deleted with this object.
class BulkLoadFile
{
public:
    BulkLoadFile(const ISqlStatementsHandler& statements, const utils::ConfigurationManager* configuration);
    ~BulkLoadFile();

    // Makes the file, runs the writer over the serializer and closes the file.
    void write(const std::function<bool(dbc::SqlBulkSerializer*)>& writer);
    // Loads the file into the table (a checked identifier) with the catalogue's column list.
    void loadIntoTable(dbc::Connection* connection, const std::string& table, const std::string& columns);
    // Loads the file with a load statement of the catalogue (MySQL only) that names its own table and
    // columns: {0} is the file.
    void loadWith(dbc::Connection* connection, ESqlStatement load);

    const std::filesystem::path& directory() const noexcept { return m_directory; }
    const std::filesystem::path& filePath() const noexcept { return m_serializer->path(); }

    // The private directory of this process below the base directory, made on first use.
    static std::filesystem::path privateDirectory(const std::filesystem::path& base);

private:
    const ISqlStatementsHandler& m_statements;
    std::unique_ptr<dbc::SqlBulkSerializer> m_serializer;
    std::filesystem::path m_directory;
};

}  // namespace dbc
