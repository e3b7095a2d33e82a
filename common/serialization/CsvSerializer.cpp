#include "common/serialization/CsvSerializer.h"

#include <charconv>
#include <ostream>

namespace utils
{

namespace
{

bool isFormulaTrigger(char c) noexcept
{
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

bool isPlainNumber(std::string_view text) noexcept
{
    double number = 0.0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

CsvSerializer::CsvSerializer(std::unique_ptr<std::ostream> stream, char separator, const PostProcessors& postProcessors)
    : ISerializer(std::move(stream), std::nullopt), m_separator(separator), m_postProcessors(postProcessors)
{
}

std::string CsvSerializer::guardCell(std::string cell)
{
    if (cell.size() >= 2 && cell.front() == '"')
    {
        if (isFormulaTrigger(cell[1]))
        {
            cell.insert(1, 1, '\'');
            cell.insert(cell.size() - 1, 1, '\'');
        }
        return cell;
    }
    if (!cell.empty() && isFormulaTrigger(cell.front()) && !isPlainNumber(cell))
    {
        cell.insert(0, 1, '\'');
        cell.push_back('\'');
    }
    return cell;
}

ISerializer& CsvSerializer::writeName(std::string_view name)
{
    ++m_columnIndex;
    if (m_headerPending)
        m_columns.push_back(Column{std::string(name), std::string(), true});
    return *this;
}

void CsvSerializer::setCurrentValue(std::string value)
{
    // A value outside the header's columns has no cell to go to; it is dropped, and the line
    // keeps the columns it has.
    if (m_columnIndex < 0 || static_cast<std::uint64_t>(m_columnIndex) >= m_columns.size())
        return;
    m_columns[static_cast<std::size_t>(m_columnIndex)].value = std::move(value);
    m_rowHasData = true;
}

void CsvSerializer::writeString(std::string_view text)
{
    std::string cell;
    cell.reserve(text.size() + 2);
    cell.push_back('"');
    for (char c : text)
    {
        if (c == '"')
            cell.push_back('"');
        cell.push_back(c);
    }
    cell.push_back('"');
    setCurrentValue(std::move(cell));
}

void CsvSerializer::writeRaw(std::string_view text)
{
    setCurrentValue(std::string(text));
}

void CsvSerializer::writeValue(const ISerializableValue& value)
{
    setCurrentValue(value.toString());
}

void CsvSerializer::writeLine(bool names)
{
    std::string line;
    bool first = true;
    for (const auto& column : m_columns)
    {
        if (!column.include)
            continue;
        if (!first)
            line.push_back(m_separator);
        first = false;
        line += guardCell(names ? column.name : column.value);
    }
    line.push_back('\n');
    stream().write(line.data(), static_cast<std::streamsize>(line.size()));
}

ISerializer& CsvSerializer::endObject()
{
    std::size_t columnCount = m_columns.size();
    for (const auto& postProcessor : m_postProcessors)
        postProcessor->process(m_columns);
    if (m_headerPending)
    {
        writeLine(true);
        m_headerPending = false;
    }
    if (m_rowHasData)
        writeLine(false);
    m_columns.resize(columnCount);
    m_columnIndex = -1;
    m_rowHasData = false;
    return *this;
}

}  // namespace utils
