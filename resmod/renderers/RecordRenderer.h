#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/modules/ModuleAbi.h"
#include "resmod/renderers/ExportRow.h"
#include "resmod/renderers/RecordView.h"

namespace resmod
{
// At most 15 entries {u32 id, 4 bytes padding, u64 value}, ended early by an id of 0.
struct RenderOption
{
    std::uint32_t id;
    std::uint32_t padding;
    std::uint64_t value;
};

std::optional<std::uint64_t> findRenderOption(const RenderOption* options, std::uint32_t id) noexcept;

constexpr std::uint32_t kLanguageOption = 11;
constexpr std::uint32_t kExportLimitOption = 13;

// What a record type's renderer offers. The base answers "not offered" for everything; renderers override what they
// serve. Renderers are constants and keep no state, so any thread may use them at once.
class RecordRenderer
{
public:
    virtual ~RecordRenderer() = default;

    virtual std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid,
                                        std::uint8_t* out, std::uint64_t capacity, const RenderOption* options) const;
    virtual std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                                      const RenderOption* options) const;
    virtual bool acceptsForExport(const RecordView& record) const;
    virtual std::vector<const char*> getColumnNames() const;
    // FILETIME to Unix seconds, then writeRowUnixTime.
    virtual bool writeRow(const RecordView& record, ExportRow& row, std::uint64_t fileTime,
                          const RenderOption* options) const;
    virtual bool writeRowUnixTime(const RecordView& record, ExportRow& row, std::uint64_t unixTime,
                                  const RenderOption* options) const;
    virtual bool writeRows(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t fileTime,
                           const RenderOption* options) const;
    virtual bool writeRowsUnixTime(const RecordView& record, std::vector<ExportRow>& rows, std::uint64_t unixTime,
                                   const RenderOption* options) const;
    virtual std::uint32_t getExportTableId() const;
    virtual bool isValidRecord(const RecordView& record) const = 0;

    static std::uint64_t unixSeconds(std::uint64_t fileTime) noexcept { return fileTime / 10000000 - 11644473600ull; }
};
}  // namespace resmod
