#pragma once

#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 22: a change the endpoint product noted (by message ids, a feature's state, or a log acted on), its
// source and the user who made it.
class FeatureChangeRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                          const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 22; }
    bool isValidRecord(const RecordView& record) const override;

private:
    std::u16string description(const RecordView& record, std::uint32_t lcid) const;
};
}  // namespace resmod
