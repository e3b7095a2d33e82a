#pragma once

#include <cstdint>
#include <vector>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 7: an operation an application attempted on a target and the rule that judged it. Records come as a
// property list or in an older fixed layout, which is first converted into the same property list.
class RuleOperationRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool acceptsForExport(const RecordView& record) const override { return isValidRecord(record); }
    std::vector<const char*> getColumnNames() const override;
    bool writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                  const RenderOption* options) const override;
    std::uint32_t getExportTableId() const override { return 7; }
    bool isValidRecord(const RecordView& record) const override;

    // The property list of a fixed-layout record; `out` stays empty for a record that already is one.
    static bool upgradeRuleRecord(const RecordView& record, std::vector<std::uint8_t>& out);
};
}  // namespace resmod
