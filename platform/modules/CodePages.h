#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvan_modules_framework
{
// The code-page table of the module interface: modules name code pages by row number (0..137); each row holds a
// Windows code page and up to three names. Conversions go through the system's converters.
constexpr std::uint32_t kCodePageRowCount = 138;
constexpr std::uint32_t kNoCodePageRow = 0x7FFFFFFF;

std::optional<std::uint32_t> rowOfCodePage(std::uint32_t codePage);
// The first row one of whose names equals the name, without regard to case.
std::optional<std::uint32_t> rowOfCodePageName(std::string_view name);
std::uint32_t codePageOfRow(std::uint32_t row);

enum class CodePageError
{
    None,
    UnknownCodePage,  // beyond the table, or the system has no converter for it
    NoMapping,        // a character or byte sequence that does not convert
};

template <typename Text>
struct CodePageResult
{
    CodePageError error = CodePageError::None;
    Text value;
};

CodePageResult<std::u16string> decodeCodePage(std::uint32_t row, std::string_view text);
// With useDefaultCharacter a character without a mapping becomes "?" (never for UTF-7 and UTF-8).
CodePageResult<std::string> encodeCodePage(std::uint32_t row, std::u16string_view text, bool useDefaultCharacter);
}  // namespace korvan_modules_framework
