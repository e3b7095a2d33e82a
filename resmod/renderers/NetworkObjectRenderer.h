#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 11: an object reached over the network, named by its URI, that was detected or acted upon, with the
// process, user and remote address involved, the object's hash and the request's user agent header.
class NetworkObjectRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                  const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 11; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
