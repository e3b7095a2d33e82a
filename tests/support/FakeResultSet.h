#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/TextConversion.h"
#include "db/ResultSet.h"

namespace vqtest
{

// A result set a test writes out: named, typed columns and rows of cell texts, no text for NULL. It reads as
// the MariaDB client's results read: a value is its text (bytes unchanged, embedded zeros included), an
// integer is parsed from the text, a NULL reads as 0 or an empty text, and the row count is known before the
// first row. Which getters the reader called is not recorded: a test checks what the reader made of the rows.
class FakeResultSet : public dbc::ResultSet
{
public:
    struct Column
    {
        std::string name;
        dbc::ColumnType type = dbc::ColumnType_VarString;
    };
    using Row = std::vector<std::optional<std::string>>;

    FakeResultSet(std::vector<Column> columns, std::vector<Row> rows)
        : m_columns(std::move(columns)), m_rows(std::move(rows))
    {
        for (const Row& row : m_rows)
            if (row.size() != m_columns.size())
                throw std::invalid_argument("a fake row has another number of cells than the result has columns");
    }

    // Text columns of these names.
    static std::vector<Column> textColumns(std::initializer_list<const char*> names)
    {
        std::vector<Column> columns;
        for (const char* name : names)
            columns.push_back({name, dbc::ColumnType_VarString});
        return columns;
    }

    bool isNull(std::uint32_t index) override { return !cell(index); }
    void getBytes(std::uint32_t index, void* destination, std::size_t size) override
    {
        const std::string value = getString(index);
        std::memcpy(destination, value.data(), std::min(size, value.size()));
    }
    std::unique_ptr<std::istream> getStream(std::uint32_t index) override
    {
        return std::make_unique<std::istringstream>(getString(index));
    }
    std::int64_t getInt64(std::uint32_t index) override
    {
        const auto& value = cell(index);
        return value ? std::strtoll(value->c_str(), nullptr, 10) : 0;
    }
    std::uint64_t getUInt64(std::uint32_t index) override
    {
        const auto& value = cell(index);
        return value ? std::strtoull(value->c_str(), nullptr, 10) : 0;
    }
    float getFloat(std::uint32_t index) override
    {
        const auto& value = cell(index);
        return value ? std::strtof(value->c_str(), nullptr) : 0.0f;
    }
    std::string getString(std::uint32_t index) override { return cell(index).value_or(std::string()); }
    std::u16string getWString(std::uint32_t index) override { return utils::toWideReplacing(getString(index)); }
    std::string columnTableName(std::uint32_t index) override
    {
        column(index);
        return {};
    }
    std::string columnName(std::uint32_t index) override { return column(index).name; }
    std::string columnOriginalName(std::uint32_t index) override { return column(index).name; }
    dbc::ColumnType columnType(std::uint32_t index) override { return column(index).type; }
    std::uint32_t columnCount() override { return static_cast<std::uint32_t>(m_columns.size()); }
    // "YYYY-MM-DD[ hh:mm:ss]", as the server writes dates and times.
    std::tm getDateTime(std::uint32_t index) override
    {
        std::tm time{};
        const auto& value = cell(index);
        if (!value)
            return time;
        std::sscanf(value->c_str(), "%d-%d-%d %d:%d:%d", &time.tm_year, &time.tm_mon, &time.tm_mday, &time.tm_hour,
                    &time.tm_min, &time.tm_sec);
        time.tm_year -= 1900;
        time.tm_mon -= 1;
        return time;
    }
    bool next() override
    {
        if (m_next >= m_rows.size())
            return false;
        m_current = m_next++;
        return true;
    }
    std::optional<std::uint64_t> rowCount() override { return m_rows.size(); }

private:
    const Column& column(std::uint32_t index) const
    {
        if (index >= m_columns.size())
            throw std::out_of_range("no column " + std::to_string(index) + " in the fake result");
        return m_columns[index];
    }
    const std::optional<std::string>& cell(std::uint32_t index) const
    {
        column(index);
        if (!m_current)
            throw std::logic_error("the fake result was read before its first row");
        return m_rows[*m_current][index];
    }

    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    std::size_t m_next = 0;
    std::optional<std::size_t> m_current;
};

}  // namespace vqtest
