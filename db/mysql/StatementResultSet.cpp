#include "db/mysql/StatementResultSet.h"

#include <cstdlib>
#include <cstring>

#include "common/memory/AllocationCounter.h"
#include "db/mysql/ColumnTypes.h"

namespace dbc::my_sql
{
namespace
{

int digits(std::string_view text, std::size_t position, std::size_t count)
{
    if (position + count > text.size())
        return 0;
    int value = 0;
    for (std::size_t i = position; i < position + count; ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::size_t storedResultBytes(LibMariaDB& library, MYSQL_RES* metadata, std::uint64_t rows)
{
    std::size_t perRow = 0;
    const unsigned int fields = library.mysql_num_fields(metadata);
    for (unsigned int i = 0; i < fields; ++i)
        perRow += library.mysql_fetch_field_direct(metadata, i)->max_length + 1 + sizeof(char*);
    return static_cast<std::size_t>(rows) * perRow;
}

StatementResultSetWrapper::StatementResultSetWrapper(LibMariaDB& library, MYSQL_RES* result)
    : m_library(library), m_result(result)
{
    m_reportedBytes = storedResultBytes(library, result, library.mysql_num_rows(result));
    vqalloc::track::AllocationCounter::of<StatementResultSetBufferTag>().countAllocated(m_reportedBytes);
}

StatementResultSetWrapper::~StatementResultSetWrapper()
{
    m_library.mysql_free_result(m_result);
    vqalloc::track::AllocationCounter::of<StatementResultSetBufferTag>().countReleased(m_reportedBytes);
}

StatementResultSet::StatementResultSet(LibMariaDBPtr library, ConnectionWrapperPtr connection)
    : m_library(std::move(library)), m_connection(std::move(connection))
{
    MYSQL_RES* result = m_library->mysql_store_result(m_connection->handle());
    if (!result)
    {
        if (m_library->mysql_errno(m_connection->handle()) == 0)
            throw MySQLException("The statement produced no result set");
        m_connection->raise(std::string());
    }
    m_result = std::make_unique<StatementResultSetWrapper>(*m_library, result);
    setStoredResult(*m_library, result, m_library->mysql_num_rows(result), m_library->mysql_num_fields(result));
}

std::string_view StatementResultSet::value(std::uint32_t index)
{
    checkIndex(index);
    if (!m_row || !m_row[index])
        return {};
    return std::string_view(m_row[index], m_lengths ? m_lengths[index] : std::strlen(m_row[index]));
}

bool StatementResultSet::isNull(std::uint32_t index)
{
    checkIndex(index);
    return !m_row || !m_row[index];
}

void StatementResultSet::getBytes(std::uint32_t index, void* destination, std::size_t size)
{
    auto v = value(index);
    std::memcpy(destination, v.data(), std::min(size, v.size()));
}

std::uint64_t StatementResultSet::readInteger(std::uint32_t index)
{
    auto v = value(index);
    if (v.empty())
        return 0;
    const MYSQL_FIELD& f = field(index);
    if (f.type == MYSQL_TYPE_BIT)
        return readBitValue(v.data(), v.size(), f.length);
    std::string text(v);
    if (f.flags & UNSIGNED_FLAG)
        return std::strtoull(text.c_str(), nullptr, 10);
    return static_cast<std::uint64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

float StatementResultSet::getFloat(std::uint32_t index)
{
    auto v = value(index);
    if (v.empty())
        return 0.0f;
    return std::strtof(std::string(v).c_str(), nullptr);
}

std::string StatementResultSet::getString(std::uint32_t index)
{
    auto v = value(index);
    if (!v.empty() && field(index).type == MYSQL_TYPE_BIT)
        return std::to_string(readInteger(index));
    return std::string(v);
}

std::tm StatementResultSet::parseDateTime(std::string_view text)
{
    std::tm tm{};
    if (text.find('-') != std::string_view::npos)
    {
        tm.tm_year = digits(text, 0, 4) - 1900;
        tm.tm_mon = digits(text, 5, 2) - 1;
        tm.tm_mday = digits(text, 8, 2);
        if (text.size() < 10)
            tm = std::tm{};  // not a whole date
        else if (text.find(':') != std::string_view::npos)
        {
            tm.tm_hour = digits(text, 11, 2);
            tm.tm_min = digits(text, 14, 2);
            tm.tm_sec = digits(text, 17, 2);
        }
        return tm;
    }
    const std::size_t hourDigits = (text.size() > 2 && text[2] == ':') ? 2 : 3;
    tm.tm_hour = digits(text, 0, hourDigits);
    tm.tm_min = digits(text, hourDigits + 1, 2);
    tm.tm_sec = digits(text, hourDigits + 4, 2);
    return tm;
}

std::tm StatementResultSet::getDateTime(std::uint32_t index)
{
    auto v = value(index);
    if (v.empty() || field(index).type == MYSQL_TYPE_BIT)
        return std::tm{};
    return parseDateTime(v);
}

bool StatementResultSet::next()
{
    if (m_fetched >= m_rows)
        return false;
    m_row = m_library->mysql_fetch_row(m_result->get());
    ++m_fetched;
    if (!m_row)
    {
        const unsigned int code = m_library->mysql_errno(m_connection->handle());
        if (code == 2013 || code == 2000)
            m_connection->raise(std::string());
        m_lengths = nullptr;
        return false;
    }
    m_lengths = m_library->mysql_fetch_lengths(m_result->get());
    return true;
}

}  // namespace dbc::my_sql
