#pragma once

#include <string>

#include "resmod/renderers/DetailLines.h"
#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 15: an e-mail message that one of the mail defenses handled, with its sender, recipients, subject,
// action and reason. Form 1 is a row of nine cells, form 3 labelled lines in sections. Products before 10.1 export
// the records as the older spam log (table 5); later ones as the mail log (table 15).
class MailLogRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool acceptsForExport(const RecordView& record) const override;
    std::vector<const char*> getColumnNames() const override;
    bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                          const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override;
    bool isValidRecord(const RecordView& record) const override;
};

// The reason a mail record shows for its defense type.
std::u16string mailReasonText(const RecordView& record, std::uint32_t defense, std::uint32_t lcid);
// The lines of a mail record's additional-info block: added to `lines` and, each followed by CR LF, to `text`
// (either may be absent).
void mailAdditionalInfo(const RecordView& record, std::uint32_t lcid, DetailLines* lines, std::u16string* text);
}  // namespace resmod
