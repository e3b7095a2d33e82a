#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bundle
{
class AmsiContentDecoder;
}

namespace events
{
class RecordHandlerTable;

// Records of what a process did: scripts scanned through AMSI, calls of watched system functions and
// behavioural observations.
void registerScriptApiRecords(RecordHandlerTable& table);

// The script text of an AMSI record's encoded content: Base64 of whole 16-bit code units, each
// scrambled with the content key. nullopt when a character is outside the alphabet, or when the text
// ends inside a code unit that would need a further character (the last one's spare bits are dropped).
std::optional<std::u16string> decodeScriptContent(const bundle::AmsiContentDecoder& decoder,
                                                  std::u16string_view encoded);

}  // namespace events
