#pragma once

#include <cstdint>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 2: an event a plug-in raised, with its message (plain or a text id with arguments), the user and the
// user data; one severity adds the user data as a JSON cell.
class PluginEventRenderer final : public RecordRenderer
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
    std::uint32_t getExportTableId() const override { return 2; }
    bool isValidRecord(const RecordView& record) const override;

    // The plug-in id (a text id) of a plug-in code; 0xFFFFFFFF for a code it does not know.
    static std::uint32_t pluginIdOf(std::uint32_t code) noexcept;
};
}  // namespace resmod
