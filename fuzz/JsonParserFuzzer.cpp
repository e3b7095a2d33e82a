// The JSON reader on any bytes: a text either fails with JsonParserError or gives a document whose
// written form reads back to the same written form.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool caseSensitive : {true, false})
    {
        utils::JsonValuePtr document;
        try
        {
            document = utils::JsonValue::parseTextShared(text, caseSensitive);
        }
        catch (const utils::JsonParserError& error)
        {
            // Builds the excerpt and the caret line of the log text.
            [[maybe_unused]] const std::string description = error.describe("body", text);
            continue;
        }
        const std::string written = utils::JsonValue::writeShared(document);
        utils::JsonValuePtr again = utils::JsonValue::parseTextShared(written, caseSensitive);
        if (utils::JsonValue::writeShared(again) != written)
            __builtin_trap();

        // The stream form reads the same document and stops after it.
        std::istringstream in(text);
        utils::JsonValuePtr streamed;
        utils::JsonValue::parseStream(streamed, in, caseSensitive);
        if (utils::JsonValue::writeShared(streamed) != written)
            __builtin_trap();
    }
    return 0;
}
