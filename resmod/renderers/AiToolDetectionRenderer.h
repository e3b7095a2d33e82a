#pragma once

#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 34: a detection in the use of an AI tool, with the tool, the kind of detection, the object, the
// prompt and response as raw bytes (exported only), the application and the user.
class AiToolDetectionRenderer final : public RecordRenderer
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
    std::uint32_t getExportTableId() const override { return 34; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
