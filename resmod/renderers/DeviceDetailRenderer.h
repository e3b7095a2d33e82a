#pragma once

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// Record type 17: a device by two texts, its labelled model, manufacturer and serial number, and its state. It is
// shown as a detail table only and takes no part in the table export.
class DeviceDetailRenderer final : public RecordRenderer
{
public:
    std::uint32_t renderDetails(const RecordView& record, std::uint32_t form, std::uint32_t lcid, std::uint8_t* out,
                                std::uint64_t capacity, const RenderOption* options) const override;
    std::uint32_t getTypeText(std::uint32_t form, std::uint32_t lcid, std::u16string& text,
                              const RenderOption* options) const override;
    bool isValidRecord(const RecordView& record) const override;
};
}  // namespace resmod
