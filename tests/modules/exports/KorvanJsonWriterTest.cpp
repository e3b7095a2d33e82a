#include "modules/exports/KorvanJsonWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(KorvanJsonWriter, WritesTheEnginesLayoutWithEscapedStrings)
{
    korvanjson::Writer writer;
    writer.member("name", "a \"b\"\\c\b\t\n\f\r\x01/\xC3\xA9");
    writer.member("count", std::int32_t{-3});
    writer.beginObject("inner");
    writer.member("size", std::uint64_t{18446744073709551615ULL});
    writer.beginArray("list");
    writer.element("x\"");
    writer.element(std::int64_t{7});
    // An array left open is closed by finish, and so is every object around it.
    EXPECT_EQ(writer.finish(), "{\n \"name\":\"a \\\"b\\\"\\\\c\\b\\t\\n\\f\\r\\u0001/\xC3\xA9\",\n \"count\":-3,\n"
                               " \"inner\":{\n  \"size\":18446744073709551615,\n  \"list\":[\"x\\\"\",7]\n }\n}");
}

}  // namespace
