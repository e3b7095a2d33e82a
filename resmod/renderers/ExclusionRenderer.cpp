/*
 * Exports an exclusion record as a row of time, fixed severity and identifier. The detail and
 * title methods answer success with nothing to show, and getColumnNames and writeRowUnixTime must
 * keep the same cell order.
 */
#include "resmod/renderers/ExclusionRenderer.h"

#include <cstring>

#include "resmod/runtime/ModuleRuntime.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kExclusionFixedPart = 8;
constexpr std::uint32_t kExclusionSeverity = 0x10000000;
}  // namespace

bool ExclusionRenderer::isValidRecord(const RecordView& record) const
{
    // The first word must be exactly 8; a record that announces a longer header is refused too.
    if (record.data == nullptr || !record.hasFixedPart(kExclusionFixedPart) ||
        record.read<std::uint32_t>(0) != kExclusionFixedPart)
        return false;
    const std::uint32_t id = record.read<std::uint32_t>(4).value_or(0);
    // Zero is ruled out separately because the string check is the one for optional texts.
    return id != 0 && record.isOptionalNarrowString(id);
}

std::uint32_t ExclusionRenderer::renderDetails(const RecordView&, std::uint32_t, std::uint32_t, std::uint8_t* out,
                                               std::uint64_t, const RenderOption*) const
{
    std::memset(out, 0, 16);
    return reply::kSuccess;
}

std::uint32_t ExclusionRenderer::getTypeText(std::uint32_t, std::uint32_t, std::u16string& text,
                                             const RenderOption*) const
{
    text.clear();
    return reply::kSuccess;
}

std::vector<const char*> ExclusionRenderer::getColumnNames() const
{
    return {"Time", "Severity", "ExclusionId"};
}

bool ExclusionRenderer::writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                         const RenderOption*) const
{
    if (!isValidRecord(record))
        return false;
    const std::string id = record.narrowString(record.read<std::uint32_t>(4).value_or(0));
    // A refused write stops the chain, so the row may hold only the first cells when this returns
    // false.
    return row.writeInt64(static_cast<std::int64_t>(unixTime)) && row.writeUInt32(kExclusionSeverity) &&
           row.writeBytes(id.data(), id.size());
}
}  // namespace resmod
