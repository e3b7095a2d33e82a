// The binary JSON reader on any text, and the value handles on the image it makes. The first byte sets the depth
// budget and whether the text is counted or read up to a zero byte; the rest is the text, in a block of exactly
// its size. Every value of the image is then asked for as every type, and handles on arbitrary offsets of the
// image must read as missing values or defaults rather than outside it. The reader makes narrow images only, so
// the handles are narrow: a narrow image read as a wide one is no input the server can be sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "corelib/runtime/BinaryJsonReader.h"
#include "corelib/runtime/BinaryJsonValue.h"
#include "corelib/runtime/CBuffer.h"

namespace
{

// Offsets of the image tried as handles: a long image is sampled, not walked byte by byte.
constexpr std::uint64_t kMostHandles = 512;

void askValue(const corelib::BinaryJsonValue& value)
{
    value.isBool();
    value.isDouble();
    value.isNull();
    value.isObject();
    value.isMissing();
    value.asString("default").narrow("fallback");
    value.asWideString(u"default").wide(u"fallback");
    value.asInt(-1);
    value.asDouble(-1.0);
    for (const std::string_view key : {"a", "result", "error", ""})
    {
        const corelib::BinaryJsonValue member = value.member(key);
        member.asString("default").narrow("fallback");
        member.asInt(-1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int depthBudget = 1 + (data[0] & 0x3F) * 8;
    const bool counted = (data[0] & 0x40) == 0;
    const std::size_t length = size - 1;
    // A text read up to its zero byte gets one at the end of the block; a counted one none, so that a read past
    // its end is caught.
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), data + 1, length);
    text[length] = '\0';
    if (counted && length == 0)
        return 0;

    const corelib::BinaryJsonDocument document =
        corelib::parseBinaryJson(text.get(), counted ? length : 0, depthBudget);
    if (document.buffer == nullptr)
        return 0;
    std::shared_ptr<const corelib::CBuffer> image = document.buffer;
    askValue(corelib::BinaryJsonValue(image, document.rootOffset, false));
    const std::uint64_t imageSize = image->size();
    const std::uint64_t step = imageSize / kMostHandles + 1;
    for (std::uint64_t offset = 0; offset <= imageSize + 8; offset += step)
    {
        askValue(corelib::BinaryJsonValue(image, static_cast<std::uint32_t>(offset), false));
    }
    askValue(corelib::jsonParse(text.get(), counted ? length : 0, 0, depthBudget));
    return 0;
}
