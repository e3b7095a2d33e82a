#pragma once

#include <cstdint>
#include <optional>

#include "resmod/renderers/RecordRenderer.h"

namespace pugi
{
class xml_attribute;
class xml_document;
class xml_node;
}  // namespace pugi

namespace resmod
{
// Hexadecimal digits only, most significant first, within 32 (64) bits; none for anything else, the empty text
// included.
std::optional<std::uint32_t> parseHexUInt32(const pugi::xml_attribute& attribute);
std::optional<std::uint64_t> parseHexUInt64(const pugi::xml_attribute& attribute);

// The statistics element of a scan statistics document: its first top-level element named "SCANSTATISTICS"; an
// empty node when there is none.
pugi::xml_node statisticsElement(const pugi::xml_document& document);
// The statistic node of a key: the first child with a NAME attribute of exactly that value.
pugi::xml_node statisticNode(const pugi::xml_node& statistics, const char* key);
// A statistic's hexadecimal value; 0 when missing or invalid.
std::uint32_t statisticU32(const pugi::xml_node& statistics, const char* key);
std::optional<std::uint64_t> statisticU64(const pugi::xml_node& statistics, const char* key);

// The columns that record types 13 and 16 share, in order.
std::vector<const char*> scanStatisticsColumnNames();

// How a record type reads a scan statistics document into those columns.
struct ScanStatisticsLayout
{
    const char* targetsKey;                               // the "|"-separated list of what was scanned
    std::uint32_t (*statusTextId)(std::uint32_t status);  // the status column's text
    bool stoppedScanIsCritical;                           // status 3, stopped by the user, outranks the counts
    const char* trailingCountKey;                         // a last column's statistic, or null for none
};

// Writes the shared columns of a record's statistics document, and the trailing count where the layout has one;
// false for an empty record, one that is not XML, or a row that takes no more.
bool writeScanStatisticsColumns(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                const RenderOption* options, const ScanStatisticsLayout& layout);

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
