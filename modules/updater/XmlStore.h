#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "modules/updater/XmlDocument.h"

// The updater's small XML store: a restricted dialect (one document element, double-quoted attributes,
// comments, the predefined entities and "nbsp", "copy" and "reg", numeric references, UTF-8) read into an
// XmlDocument and written back in one fixed indented form. Operations return 0 on success, 1 on failure and 2
// when an output buffer was too small, or a node pointer that is null on failure. Names compare
// case-insensitively and lookups take the first match in child order.
namespace xmlstore
{
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kTooSmall = 2;
// The nesting budget the updater passes when it reads its files.
inline constexpr int kDefaultDepthBudget = 500;
// A file of ours is small; anything larger is refused rather than read whole.
inline constexpr std::uintmax_t kMaxFileBytes = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kCursorDone = ~std::uint64_t{0};

std::unique_ptr<XmlDocument> createDocument();

int loadFile(std::unique_ptr<XmlDocument>& document, const std::filesystem::path& path,
             int depthBudget = kDefaultDepthBudget);
int saveFile(XmlDocument& document, const XmlNode* element, const std::filesystem::path& path);

// length -1: up to a zero byte. Without the copy flag the nodes refer to the caller's bytes.
int parseBuffer(XmlDocument& document, const char* bytes, std::int64_t length, bool copy, int depthBudget);
// Writes the declaration and the element (none when null); size is the buffer's size in and the size needed,
// terminating zero included, out.
int writeBuffer(XmlDocument& document, const XmlNode* element, char* buffer, std::size_t& size);
// The same into a string, without the terminating zero; empty with a failure.
int writeString(XmlDocument& document, const XmlNode* element, std::string& text);

XmlNode* rootElement(XmlDocument& document) noexcept;
XmlNode* createRoot(XmlDocument& document, std::u16string_view name);
XmlNode* appendElement(XmlDocument& document, XmlNode* parent, std::u16string_view name);
XmlNode* findNextElement(XmlNode* parent, std::u16string_view name, std::uint64_t* cursor) noexcept;

// count: the buffer's capacity in units in, the value's length plus one out.
int getAttribute(XmlDocument& document, const XmlNode* element, std::u16string_view name, char16_t* buffer,
                 std::uint32_t& count);
// Convenience: the decoded value, or false when absent or undecodable.
bool getAttributeText(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::u16string& value);
int getAttributeHex32(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::uint32_t& value);
int getAttributeHex64(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::uint64_t& value);
void setAttribute(XmlDocument& document, XmlNode* element, std::u16string_view name, std::u16string_view value);
void setAttributeHex32(XmlDocument& document, XmlNode* element, std::u16string_view name, std::uint32_t value);
void setAttributeHex64(XmlDocument& document, XmlNode* element, std::u16string_view name, std::uint64_t value);
// The first content run of an element, decoded; false when there is none or it cannot be decoded.
bool getContent(XmlDocument& document, const XmlNode* element, std::u16string& value);
void setContent(XmlDocument& document, XmlNode* element, std::u16string_view value);

int removeNode(XmlDocument& document, XmlNode* node) noexcept;
int removeChildren(XmlDocument& document, XmlNode* node) noexcept;
int clearDocument(XmlDocument& document) noexcept;

// The escaped form of a value as the store writes it; false for a unit it cannot write (0).
bool escapeText(std::u16string_view value, std::string& out);
// The value of escaped text; false when it cannot be decoded.
bool decodeText(std::string_view text, std::u16string& out);

}  // namespace xmlstore
