#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 4, default form: a network event with its endpoints as full socket address records, the protocol,
// the rule or threat that matched, the process, application and user, the action taken and the application's
// digest.
class NetworkEventRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                  const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 4; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
