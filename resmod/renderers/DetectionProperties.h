#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "resmod/texts/ProductInfo.h"

// How detection records' property values are read: a property found but too short for its form gives the form's
// default, as a missing one does.
namespace resmod
{
std::optional<std::uint32_t> propertyU32(const PropertyList& list, std::uint32_t id) noexcept;
std::optional<std::uint64_t> propertyU64(const PropertyList& list, std::uint64_t id) noexcept;
// The UTF-16 text at the start of the value, up to its NUL or the value's end; none when missing or shorter than
// one unit.
std::optional<std::u16string> propertyWideText(const PropertyList& list, std::uint32_t id);
std::u16string propertyWideTextOrEmpty(const PropertyList& list, std::uint32_t id);
PropertyList nestedList(std::span<const std::uint8_t> value) noexcept;

// What an object URI and the mail cells of a detection row are made of: the current element's object name and the
// context element's scanner and mail texts.
std::u16string buildObjectUri(const PropertyList& element, const PropertyList& context);
struct MailFields
{
    std::u16string sender;
    std::u16string recipients;
    std::u16string subject;
    std::u16string attachment;
};
MailFields mailFieldsOf(const PropertyList& element, const PropertyList& context);
}  // namespace resmod
