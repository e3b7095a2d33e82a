#pragma once

#include <optional>
#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 25: an action the endpoint product took on a file, with the file's hash, an information message, the
// user, and whether the file is an allowed library (shown as a JSON cell the table header does not announce).
class FileActionRenderer final : public RecordRenderer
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
    std::uint32_t getExportTableId() const override { return 25; }
    bool isValidRecord(const RecordView& record) const override;

private:
    std::optional<std::u16string> informationText(const RecordView& record, std::uint32_t lcid) const;
};
}  // namespace resmod
