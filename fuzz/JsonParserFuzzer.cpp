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
        JsonValuePtr document;
        try
        {
            document = JsonValue::parseTextShared(text, caseSensitive);
        }
        catch (const JsonParserError& error)
        {
            // Builds the excerpt and the caret line of the log text.
            [[maybe_unused]] const std::string description = error.describe("body", text);
            continue;
        }
        const std::string written = JsonValue::writeShared(document);
        JsonValuePtr again = JsonValue::parseTextShared(written, caseSensitive);
        if (JsonValue::writeShared(again) != written)
            __builtin_trap();

        // The stream form reads the same document and stops after it.
        std::istringstream in(text);
        JsonValuePtr streamed;
        JsonValue::parseStream(streamed, in, caseSensitive);
        if (JsonValue::writeShared(streamed) != written)
            __builtin_trap();
    }
    return 0;
}
