/*
 * Bridges pugixml's UTF-8 trees and the UTF-16 names, texts and positions used by callers. For
 * positions, rememberSourceText files the source text under the address of the parser's buffer,
 * and nodeOffset derives that same address from a node to find the text again and count its units.
 * The table is shared by the whole process, guarded by a mutex, and holds weak references, so
 * exact positions depend on the caller keeping the returned handle.
 */
#include "rules/definitions/XmlHelpers.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <sstream>

#include "common/utils/TextConversion.h"

namespace utils::xml
{

namespace
{

// ASCII letters are mapped without asking the locale. A mapping that does not fit one UTF-16 unit
// is ignored and the character stays as it is.
char16_t upper(char16_t c) noexcept
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    const auto folded = std::towupper(static_cast<wint_t>(c));
    return folded <= 0xFFFF ? static_cast<char16_t>(folded) : c;
}

// Must pick the same string that pugixml's offset_debug measures to, the name for some node types
// and the value for others, or the subtraction in bufferStart would miss the start of the buffer.
const char* anchorOf(const pugi::xml_node& node)
{
    switch (node.type())
    {
    case pugi::node_element:
    case pugi::node_declaration:
    case pugi::node_pi:
        return node.name();
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_comment:
    case pugi::node_doctype:
        return node.value();
    default:
        return nullptr;
    }
}

// A one-byte, a two-byte and a four-byte character take 7 bytes and count as 1 + 1 + 2 = 4 units.
std::int64_t countUtf16Units(const unsigned char* begin, std::ptrdiff_t length)
{
    // Every byte that does not continue a sequence starts a character, and four-byte sequences
    // are surrogate pairs.
    std::int64_t units = 0;
    for (std::ptrdiff_t i = 0; i < length; ++i)
    {
        const unsigned char byte = begin[i];
        if ((byte & 0xC0) != 0x80)
            ++units;
        if (byte >= 0xF0)
            ++units;
    }
    return units;
}

// Source texts by the address of the parser's buffer. An entry lives as long as its document's
// owner keeps the handle; while it does, no other document can have a buffer at that address.
struct SourceTexts
{
    std::mutex mutex;
    std::map<const char*, std::weak_ptr<const std::string>> byBuffer;
};

SourceTexts& sourceTexts()
{
    static SourceTexts texts;
    return texts;
}

const char* bufferStart(const pugi::xml_node& node, std::ptrdiff_t byteOffset)
{
    const char* anchor = anchorOf(node);
    return anchor != nullptr ? anchor - byteOffset : nullptr;
}

// Children with a negative offset have no place in the parsed buffer, for instance because they
// were added later, so the search goes on to the next one.
const char* findBufferStart(const pugi::xml_node& node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        const std::ptrdiff_t offset = child.offset_debug();
        if (offset >= 0)
            if (const char* start = bufferStart(child, offset))
                return start;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<const std::string> rememberSourceText(const pugi::xml_document& document, std::string_view utf8Text)
{
    auto text = std::make_shared<const std::string>(utf8Text);
    const char* start = findBufferStart(document);
    // With no parsed child there is no address to file the text under. The caller still gets a
    // handle, but nodeOffset will not find this text.
    if (start == nullptr)
        return text;
    SourceTexts& texts = sourceTexts();
    const std::lock_guard lock(texts.mutex);
    // Each registration clears out entries whose handle is gone, which keeps the table from
    // growing with every document ever loaded.
    for (auto it = texts.byBuffer.begin(); it != texts.byBuffer.end();)
        it = it->second.expired() ? texts.byBuffer.erase(it) : std::next(it);
    // Overwrites whatever was filed under this address, so registering a document again replaces
    // its text.
    texts.byBuffer[start] = text;
    return text;
}

std::int64_t nodeOffset(const pugi::xml_node& node)
{
    if (!node)
        return 0;
    const std::ptrdiff_t byteOffset = node.offset_debug();
    if (byteOffset <= 0)
        return byteOffset < 0 ? -1 : 0;
    const char* start = bufferStart(node, byteOffset);
    if (start == nullptr)
        return byteOffset;
    // pugixml reports bytes of its UTF-8 buffer; the editor counts UTF-16 units of the text.
    {
        // The block limits the lock to the lookup and the count over the remembered text; the
        // fallback below runs without it.
        SourceTexts& texts = sourceTexts();
        const std::lock_guard lock(texts.mutex);
        const auto found = texts.byBuffer.find(start);
        // Locking the weak reference keeps the text alive while it is counted, even if the owner
        // drops its handle meanwhile. The size check keeps the count from running past the end of
        // the text.
        if (found != texts.byBuffer.end())
            if (const auto text = found->second.lock(); text && static_cast<std::size_t>(byteOffset) <= text->size())
                return countUtf16Units(reinterpret_cast<const unsigned char*>(text->data()), byteOffset);
    }
    // Without the source the buffer itself is counted. That is exact unless text before the node
    // held escapes or CR LF line ends next to non-ASCII characters, which the parser rewrote.
    return countUtf16Units(reinterpret_cast<const unsigned char*>(start), byteOffset);
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept
{
    // Units are mapped one to one, so texts of different length can never be equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

bool nameEqualsIgnoreCase(const char* utf8Name, std::u16string_view wanted)
{
    if (utf8Name == nullptr || *utf8Name == '\0')
        return wanted.empty();
    // Names are nearly always ASCII: compare them without making a wide copy.
    std::size_t i = 0;
    for (; utf8Name[i] != '\0'; ++i)
    {
        const auto byte = static_cast<unsigned char>(utf8Name[i]);
        // At the first non-ASCII byte the comparison starts over on a wide copy of the whole name,
        // since bytes and UTF-16 units no longer match up by index.
        if (byte >= 0x80)
            return equalsIgnoreCase(utils::toWideReplacing(utf8Name), wanted);
        if (i >= wanted.size())
            return false;
        const auto unit = static_cast<char16_t>(byte);
        if (unit != wanted[i] && upper(unit) != upper(wanted[i]))
            return false;
    }
    // The name may have ended early: "rule" against "ruleRef" stops at 4 of 7 units and is not
    // equal.
    return i == wanted.size();
}

// Text and comment nodes have an empty name, so an empty wanted name would match them.
pugi::xml_node findChildIgnoreCase(const pugi::xml_node& node, std::u16string_view name)
{
    if (!node)
        return {};
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (nameEqualsIgnoreCase(child.name(), name))
            return child;
    return {};
}

bool startsWithElement(const pugi::xml_node& node)
{
    const pugi::xml_node first = node.first_child();
    return first && *first.name() != '\0' && *first.value() == '\0';
}

std::u16string wideName(const pugi::xml_node& node)
{
    return utils::toWideReplacing(node.name());
}

std::u16string wideText(const pugi::xml_node& node)
{
    return utils::toWideReplacing(node.text().get());
}

std::u16string wideAttribute(const pugi::xml_node& node, const char* name)
{
    return utils::toWideReplacing(node.attribute(name).value());
}

std::u16string trimmed(std::u16string_view text)
{
    const auto space = [](char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

std::string nodeToString(const pugi::xml_node& node, const char* indent, unsigned int formatFlags)
{
    std::ostringstream stream;
    node.print(stream, indent, formatFlags, pugi::encoding_utf8, 0);
    return stream.str();
}

// Only looks at the document's direct children, and a second call adds nothing. pugixml's default
// options drop the declaration while parsing, so a document read with them has none even if its
// source did.
void ensureUtf8Declaration(pugi::xml_document& document)
{
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_declaration)
            return;
    // Prepended because XML allows the declaration only at the very start.
    pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
}

}  // namespace utils::xml
