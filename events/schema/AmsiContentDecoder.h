#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bundle
{

// Decodes the encoded script content of AmsiTriggerRecord (`encodedContentId`): base64 of 16-bit
// units, high byte first, each XORed with the content key character at its index modulo the key
// length. The key is shared with the agents and is configuration, never compiled in or logged.
class AmsiContentDecoder
{
public:
    static constexpr const char* kSettingSection = "Server";
    static constexpr const char* kSettingName = "AmsiContentKey";
    static constexpr std::size_t kKeyLength = 51;

    // Throws std::invalid_argument unless the key is 51 printable ASCII characters.
    explicit AmsiContentDecoder(std::string key);

    // The content as UTF-16 text; nullopt when the text is not base64. Trailing "=" are dropped, an
    // "=" inside counts as the digit 0, ASCII white space (line breaks of wrapped base64) is skipped.
    std::optional<std::u16string> decode(std::u16string_view encoded) const;

private:
    std::string m_key;
};

}  // namespace bundle
