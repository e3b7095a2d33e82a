#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 6: a network address with its texts. It is only shown as a detail table and takes no part in the
// export.
class NetworkAddressRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
