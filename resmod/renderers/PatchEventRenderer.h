#pragma once

#include <optional>
#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 26: events of vulnerability and patch management, carried as a message kind and a small payload that
// become a localised message with named values.
class PatchEventRenderer final : public RecordRenderer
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
    std::uint32_t getExportTableId() const override { return 26; }
    bool isValidRecord(const RecordView& record) const override;

    // The message a record carries: its text id and its parameter string, if it has arguments.
    struct Message
    {
        std::uint32_t textId = 0xFFFFFFFF;
        std::optional<std::u16string> arguments;
    };
    static Message messageTextOfRecord(const RecordView& record);
};
}  // namespace resmod
