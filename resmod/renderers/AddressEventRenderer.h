#pragma once

#include <string>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 21: an event with four texts, an address, a category, a kind, a reason and a value, shown as one
// row of eight cells. It is not exported.
class AddressEventRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
