#pragma once

#include <cstdint>
#include <string>

#include "resmod/renderers/RecordView.h"

// The coded fields of mail log records as text ids, and the severity of their detail rows.
namespace resmod
{
// 0 for codes without a text (code 12 is worded by the renderer itself).
std::uint32_t mailActionTextId(std::uint32_t action) noexcept;
std::uint32_t mailStatusTextId(std::uint32_t status) noexcept;
std::uint32_t mailSourceTextId(std::uint32_t source) noexcept;
// The text of the first defense bit set, in the order the product checks them; 0 for none.
std::uint32_t mailDefenseTextId(std::uint32_t defense) noexcept;
std::uint32_t mailLogSeverity(const RecordView& record) noexcept;
// The text id of a reason code; 0xFFFFFFFF for a code without one.
std::uint32_t reasonTextIdOfCode(std::uint32_t code) noexcept;
// The localised text of a reason, or "Reason (<code>)" for a code without one; false when a listed text cannot be
// fetched (the text is then empty).
bool reasonText(std::uint32_t code, std::uint32_t lcid, std::u16string& text);
// "a.b.c.d" of an IPv4 address whose first octet is its most significant byte; empty for 0.
std::u16string dottedIpv4(std::uint32_t address);
}  // namespace resmod
