#pragma once

#include <cstdint>
#include <string>

namespace resmod
{
class TextContainer;

// A localised message with named arguments: a record {u32 not read, u32 its size in bytes (at least 16), u32 text
// id, u32 offset from the record's start of a UTF-16 parameter string that ends with a NUL inside the record, 0 for
// none}; 7011 for a record that breaks its own bounds. The text of the id is the template; id arguments are
// looked up, with plural forms chosen by their count.
std::uint32_t renderMessageText(TextContainer& container, const std::uint8_t* record, std::uint32_t lcid,
                                std::u16string& out);

// The template expanded with the entries of a parameter string, id entries first turned into their texts.
std::uint32_t applyMessageArguments(TextContainer& container, std::u16string_view arguments, std::uint32_t lcid,
                                    std::u16string& text);

// The number of commas in a title text in the current language; the default when it cannot be fetched or is empty.
std::uint64_t cellCountFromTitle(TextContainer& container, std::uint32_t titleTextId, std::uint64_t defaultCount);

// The longest parameter string read from a message record, and the record's fixed part.
constexpr std::size_t kMaxMessageArgumentUnits = 32768;
constexpr std::uint32_t kMessageRecordFixedPart = 16;
}  // namespace resmod
