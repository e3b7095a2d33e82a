#pragma once

#include <filesystem>

namespace dbc
{
class ResultSet;
}

namespace da
{

// Writes the column labels and then every row as comma-separated text, one line each, replacing the
// file. Values are written as they are, without quoting. False, without reading the rows, when the
// file cannot be opened.
bool writeResultSetCsv(const std::filesystem::path& file, dbc::ResultSet& rows);

}  // namespace da
