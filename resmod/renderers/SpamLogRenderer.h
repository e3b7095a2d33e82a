#pragma once

#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 5: a message the spam filter judged, with its sender, recipients, subject, score, verdict, action and
// what explains the verdict: a reason string (source kind 2) or the filter's report and score list with a list
// verdict (kinds 1 and 3). Options 2, 4 and 5 choose what the row shows; option 4 may name a u64 that receives the
// message's time.
class SpamLogRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                          const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 5; }
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
