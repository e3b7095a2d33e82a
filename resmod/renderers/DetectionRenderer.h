#pragma once

#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record types 1, 3 and 14: the endpoint product's detections, one or more detection elements as nested property
// lists. They offer no detail table; their elements are exported into one shared table of 48 columns. The types
// differ only in their type texts.
class DetectionRenderer final : public RecordRenderer
{
public:
    explicit DetectionRenderer(std::uint32_t recordType) noexcept : m_recordType(recordType) {}

    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool acceptsForExport(const RecordView& record) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRows(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t fileTime,
                   const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 1; }
    bool isValidRecord(const RecordView& record) const override;

private:
    std::uint32_t m_recordType;
};
}  // namespace resmod
