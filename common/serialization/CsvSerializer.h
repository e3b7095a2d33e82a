#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/serialization/ISerializationPostProcessor.h"
#include "common/serialization/ISerializer.h"

namespace utils
{

// Writes comma-separated values: the first object names the columns (the header line), each
// later flat object gives one data line. Nested objects and arrays are not represented.
class CsvSerializer : public ISerializer
{
public:
    using Column = serialization_pp::Column;
    using PostProcessors = std::vector<std::unique_ptr<serialization_pp::ISerializationPostProcessor>>;

    // The stream (usually the export file) is owned and closed on destruction; the post-processor
    // list belongs to the caller and must outlive the serializer.
    CsvSerializer(std::unique_ptr<std::ostream> stream, char separator, const PostProcessors& postProcessors);

    using ISerializer::writeName;

    ISerializer& endObject() override;
    ISerializer& writeName(std::string_view name) override;
    void writeString(std::string_view text) override;
    void writeRaw(std::string_view text) override;
    void writeValue(const ISerializableValue& value) override;

    // The columns named by the header; the creator sets include after naming them.
    std::vector<Column>& columns() noexcept { return m_columns; }

    // Keeps a spreadsheet from reading a cell as a formula: a cell starting with =, +, -, @, tab or
    // CR (inside its quotes for a quoted cell) gets an apostrophe at its start and one at its end,
    // inside the quotes when quoted. Unquoted cells that are plain numbers ("-5") stay as they are.
    static std::string guardCell(std::string cell);

private:
    void setCurrentValue(std::string value);
    void writeLine(bool names);

    bool m_headerPending = true;
    bool m_rowHasData = false;
    std::int64_t m_columnIndex = -1;
    std::vector<Column> m_columns;
    char m_separator;
    const PostProcessors& m_postProcessors;
};

}  // namespace utils
