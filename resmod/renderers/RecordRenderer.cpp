#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
namespace
{
constexpr std::size_t kMaxOptions = 15;
constexpr std::uint32_t kNotOffered = 7000;
}  // namespace

std::optional<std::uint64_t> findRenderOption(const RenderOption* options, std::uint32_t id) noexcept
{
    if (options == nullptr)
        return std::nullopt;
    for (std::size_t i = 0; i < kMaxOptions && options[i].id != 0; ++i)
    {
        if (options[i].id == id)
            return options[i].value;
    }
    return std::nullopt;
}

std::uint32_t RecordRenderer::renderDetails(const RecordView&, std::uint32_t, std::uint32_t, std::uint8_t*,
                                            std::uint64_t, const RenderOption*) const
{
    return kNotOffered;
}

std::uint32_t RecordRenderer::getTypeText(std::uint32_t, std::uint32_t, std::u16string&, const RenderOption*) const
{
    return kNotOffered;
}

bool RecordRenderer::acceptsForExport(const RecordView&) const
{
    return true;
}

std::vector<const char*> RecordRenderer::getColumnNames() const
{
    return {};
}

bool RecordRenderer::writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                              const RenderOption* options) const
{
    return writeRowUnixTime(record, row, unixSeconds(fileTime), options);
}

bool RecordRenderer::writeRowUnixTime(const RecordView&, ExportRow&, std::uint64_t, const RenderOption*) const
{
    return false;
}

bool RecordRenderer::writeRows(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t fileTime,
                               const RenderOption* options) const
{
    return writeRowsUnixTime(record, rows, unixSeconds(fileTime), options);
}

bool RecordRenderer::writeRowsUnixTime(const RecordView&, std::vector<ExportRow>&, std::uint64_t,
                                       const RenderOption*) const
{
    return false;
}

std::uint32_t RecordRenderer::getExportTableId() const
{
    return 0;
}
}  // namespace resmod
