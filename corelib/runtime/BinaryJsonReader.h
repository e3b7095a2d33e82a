#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corelib
{

class CBuffer;

// The record tags of the binary JSON image.
enum class JsonTag : std::uint8_t
{
    Boolean = 0,
    Signed = 1,
    Double = 2,
    String = 3,
    Array = 4,
    Object = 5,
    Null = 6,
    Unsigned = 8,
    Checkpoint = 0xFF,
};

inline constexpr std::uint32_t kJsonMissingOffset = 0xFFFFFFFFu;
// Bytes of the image's header: the value 4, then the offset of the root value.
inline constexpr std::uint32_t kJsonHeaderSize = 8;
// Objects with more members than this carry a member index sorted by key.
inline constexpr std::uint32_t kJsonIndexedMembers = 32;

// A parsed document: the image and the offset of its root value; no buffer and a missing offset when the
// text did not parse.
struct BinaryJsonDocument
{
    std::shared_ptr<CBuffer> buffer;
    std::uint32_t rootOffset = kJsonMissingOffset;
};

// Parses JSON text (length 0: up to a zero byte) into one buffer of tagged records written children first.
// The depth budget bounds the nesting of arrays and objects. Nothing is reported but success or failure.
BinaryJsonDocument parseBinaryJson(const char* text, std::size_t length, int depthBudget);

}  // namespace corelib
