#pragma once

#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record types 12, 20 and 23: scan logs whose records are either the scan's statistics document (XML) or a binary
// entry of the log. Entries are exported into the detection table and shown as one line; the statistics as one
// row whose cells depend on the log's kind.
class ScanLogRenderer final : public RecordRenderer
{
public:
    explicit ScanLogRenderer(std::uint32_t scanLogKind) noexcept : m_scanLogKind(scanLogKind) {}

    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool acceptsForExport(const RecordView& record) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                  const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 1; }
    bool isValidRecord(const RecordView& record) const override;

private:
    std::uint32_t m_scanLogKind;
};

// The text id of a scan's status code (codes above 4 count as 4).
std::uint32_t scanStatusTextId(std::uint32_t status) noexcept;
// Appends " - " to a title being built, unless it is empty or already ends with it; within `capacity` units with
// its NUL.
void appendTitleSeparator(std::u16string& title, std::size_t capacity);
}  // namespace resmod
