#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 18: a detection on an object named by a URI, with its source, reason and action, the process and
// user involved, the object's hash, when it was first seen, and the detection event's id.
class ObjectDetectionRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool acceptsForExport(const RecordView& record) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                  const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 18; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
