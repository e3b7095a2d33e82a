#pragma once

#include <cstdint>
#include <optional>

#include "resmod/renderers/RecordRenderer.h"

namespace pugi
{
class xml_attribute;
}

namespace resmod
{
// Hexadecimal digits only, most significant first, within 32 (64) bits; none for anything else, the empty text
// included.
std::optional<std::uint32_t> parseHexUInt32(const pugi::xml_attribute& attribute);
std::optional<std::uint64_t> parseHexUInt64(const pugi::xml_attribute& attribute);

// Record type 13: the statistics of one on-demand scan as a small XML document. It is only exported.
class ScanStatisticsRenderer final : public RecordRenderer
{
public:
    std::vector<const char*> getColumnNames() const override;
    bool writeRows(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t fileTime,
                   const RenderOption* options) const override;
    bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                          const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 13; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
