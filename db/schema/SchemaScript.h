#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dbc
{

// An ordered list of SQL items that the database creation or update runs one by one. The scripts are
// data files of the program: every ".sql" file of a directory in file-name order, each file cut into
// items at lines that hold only "-- GO". An item is one statement or a batch, sent with one execute.
class SchemaScript
{
public:
    SchemaScript() = default;
    explicit SchemaScript(std::vector<std::string> items) : m_items(std::move(items)) {}

    // Throws std::runtime_error when the directory is missing, holds no script or a file cannot be read.
    static SchemaScript loadDirectory(const std::filesystem::path& directory);
    // The items of one script text; items with nothing but blanks and "--" comment lines are dropped,
    // since the server refuses an empty query.
    static std::vector<std::string> splitItems(std::string_view text);

    std::size_t size() const noexcept { return m_items.size(); }
    const std::string& operator[](std::size_t index) const { return m_items[index]; }
    const std::vector<std::string>& items() const noexcept { return m_items; }

private:
    std::vector<std::string> m_items;
};

}  // namespace dbc
