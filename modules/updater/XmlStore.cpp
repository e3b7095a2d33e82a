#include "modules/updater/XmlStore.h"

#include <fstream>
#include <system_error>
#include <vector>

namespace xmlstore
{
namespace
{
constexpr char16_t kContentName[] = u"__content__";

enum ParseResult
{
    kParseFailed = 1,
    kParseElement = 5,
    kParseAttribute = 6,
    kParseEndTag = 7,
    kParseCloseOpen = 8,
    kParseContent = 9,
    kParseComment = 10,
};

char16_t lowerAscii(char16_t c) noexcept
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool sameName(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::u16string cutName(std::u16string_view name)
{
    return std::u16string(name.substr(0, XmlNode::kMaxNameUnits));
}

// Reads a byte range in the store's two modes: raw for markup, decoding for values and contents.
class TextReader
{
public:
    TextReader(const char* data, std::size_t begin, std::size_t end) noexcept : m_data(data), m_pos(begin), m_end(end)
    {
    }

    bool atEnd() const noexcept { return m_pos >= m_end; }
    std::size_t pos() const noexcept { return m_pos; }
    void unread() noexcept
    {
        if (m_pos > 0)
            --m_pos;
    }

    // false at the end of the text.
    bool raw(char16_t& c) noexcept
    {
        while (m_pos < m_end)
        {
            const auto byte = static_cast<unsigned char>(m_data[m_pos++]);
            if (byte == '\r' || byte == '\n')
                continue;
            if (byte == '\t')
                c = u' ';
            else
                c = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(byte)));
            return true;
        }
        return false;
    }

    bool skipSpaces(char16_t& c) noexcept
    {
        while (raw(c))
            if (c != u' ')
                return true;
        return false;
    }

    // One decoded unit; false at the end or on a decoding failure (failed tells them apart).
    bool decode(char16_t& c, bool& failed) noexcept
    {
        failed = false;
        while (m_pos < m_end)
        {
            const auto byte = static_cast<unsigned char>(m_data[m_pos++]);
            if (byte == '\r' || byte == '\n')
                continue;
            if (byte == '\t')
            {
                c = u' ';
                return true;
            }
            if (byte == '&')
            {
                failed = !reference(c);
                return !failed;
            }
            if (byte < 0x80)
            {
                c = byte;
                return true;
            }
            if (byte < 0xC0 || byte >= 0xFE)
            {
                c = u' ';
                return true;
            }
            int more = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : byte < 0xF8 ? 3 : byte < 0xFC ? 4 : 5;
            std::uint32_t value = byte & (0x3F >> more);
            for (; more > 0; --more)
            {
                if (m_pos >= m_end || (static_cast<unsigned char>(m_data[m_pos]) & 0xC0) != 0x80)
                {
                    failed = true;
                    return false;
                }
                value = (value << 6) | (static_cast<unsigned char>(m_data[m_pos++]) & 0x3F);
            }
            c = static_cast<char16_t>(value & 0xFFFF);
            return true;
        }
        return false;
    }

private:
    bool reference(char16_t& c) noexcept
    {
        char16_t next = 0;
        if (!raw(next))
            return false;
        if (next == u'#')
        {
            if (!raw(next))
                return false;
            const bool hex = next == u'x' || next == u'X';
            if (!hex)
                unread();
            std::uint32_t value = 0;
            int digits = 0;
            while (raw(next))
            {
                if (next == u';')
                {
                    if (digits == 0)
                        return false;
                    c = static_cast<char16_t>(value & 0xFFFF);
                    return true;
                }
                int digit = -1;
                if (next >= u'0' && next <= u'9')
                    digit = next - u'0';
                else if (hex && lowerAscii(next) >= u'a' && lowerAscii(next) <= u'f')
                    digit = lowerAscii(next) - u'a' + 10;
                if (digit < 0)
                    return false;
                value = ((hex ? value * 16 : value * 10) + static_cast<std::uint32_t>(digit)) & 0xFFFFFF;
                ++digits;
            }
            return false;
        }
        std::u16string name(1, lowerAscii(next));
        while (name.size() <= 8)
        {
            if (!raw(next))
                return false;
            if (next == u';')
                break;
            name.push_back(lowerAscii(next));
        }
        if (next != u';')
            return false;
        static constexpr struct
        {
            const char16_t* name;
            char16_t unit;
        } kEntities[] = {{u"lt", 0x3C},   {u"gt", 0x3E},   {u"amp", 0x26},  {u"apos", 0x27},
                         {u"quot", 0x22}, {u"nbsp", 0x20}, {u"copy", 0xA9}, {u"reg", 0xAE}};
        for (const auto& entity : kEntities)
            if (name == entity.name)
            {
                c = entity.unit;
                return true;
            }
        return false;
    }

    const char* m_data;
    std::size_t m_pos;
    std::size_t m_end;
};

bool isNameChar(char16_t c) noexcept
{
    return (c >= u'0' && c <= u'9') || c == u':' || (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z') ||
           c == u'-';
}

// A name in raw mode; equals says it ended with "=".
bool readName(TextReader& reader, std::u16string& name, bool& equals)
{
    name.clear();
    equals = false;
    char16_t c = 0;
    while (reader.raw(c))
    {
        if (c == u'=')
        {
            equals = true;
            return true;
        }
        if (c == u' ')
            return true;
        if (c == u'>' || c == u'/')
        {
            reader.unread();
            return true;
        }
        if (!isNameChar(c) || name.size() == XmlNode::kMaxNameUnits)
            return false;
        name.push_back(c);
    }
    return false;
}

bool readQuotedShort(TextReader& reader, std::u16string& value)
{
    char16_t c = 0;
    if (!reader.raw(c) || c != u'"')
        return false;
    value.clear();
    while (reader.raw(c))
    {
        if (c == u'"')
            return true;
        if (value.size() == XmlNode::kMaxNameUnits)
            return false;
        value.push_back(c);
    }
    return false;
}

void linkLast(XmlNode* parent, XmlNode* node) noexcept
{
    node->parent = parent;
    XmlNode** link = &parent->firstChild;
    while (*link != nullptr)
        link = &(*link)->nextSibling;
    *link = node;
}

void releaseTree(XmlDocument& document, XmlNode* node) noexcept
{
    XmlNode* child = node->firstChild;
    node->firstChild = nullptr;
    while (child != nullptr)
    {
        XmlNode* next = child->nextSibling;
        releaseTree(document, child);
        document.releaseNode(child);
        child = next;
    }
}

class Parser
{
public:
    Parser(XmlDocument& document, const char* data, std::size_t length)
        : m_document(document), m_reader(data, 0, length)
    {
    }

    // Reads the next item below parent; a new node comes back in created (not yet linked).
    int item(XmlNode* parent, XmlNode*& created, int budget)
    {
        created = nullptr;
        if (budget <= 0)
            return kParseFailed;
        char16_t c = 0;
        if (!m_reader.skipSpaces(c))
            return kParseFailed;
        if (c == u'<')
        {
            char16_t c2 = 0;
            if (!m_reader.skipSpaces(c2))
                return kParseFailed;
            if (c2 == u'?')
                return declaration(parent, created, budget);
            if (c2 == u'/')
            {
                std::u16string name;
                bool equals = false;
                return readName(m_reader, name, equals) && !equals ? kParseEndTag : kParseFailed;
            }
            if (c2 == u'!')
                return comment();
            m_reader.unread();
            std::u16string name;
            bool equals = false;
            if (!readName(m_reader, name, equals))
                return kParseFailed;
            if (equals)
            {
                if (attribute(parent, name, created) != kParseAttribute)
                    return kParseFailed;
                while (m_reader.raw(c))
                    if (c == u'>')
                        return kParseAttribute;
                return kParseFailed;
            }
            return element(parent, name, created, budget);
        }
        if (c == u'/')
        {
            if (!m_reader.skipSpaces(c) || c != u'>')
                return kParseFailed;
            m_reader.unread();
            return kParseEndTag;
        }
        if (c == u'>')
        {
            const std::size_t start = m_reader.pos();
            if (!m_reader.skipSpaces(c))
                return kParseFailed;
            if (c == u'<')
            {
                m_reader.unread();
                return kParseCloseOpen;
            }
            while (c != u'<')
                if (!m_reader.raw(c))
                    return kParseFailed;
            m_reader.unread();
            return makeText(parent, kContentName, start, m_reader.pos(), XML_NODE_CONTENT, created) ? kParseContent
                                                                                                    : kParseFailed;
        }
        m_reader.unread();
        std::u16string name;
        bool equals = false;
        if (!readName(m_reader, name, equals) || !equals)
            return kParseFailed;
        return attribute(parent, name, created);
    }

private:
    bool makeText(XmlNode* parent, std::u16string_view name, std::size_t start, std::size_t end, std::int32_t type,
                  XmlNode*& created)
    {
        // A value that cannot be decoded would fail every later read and write: refuse it with the document.
        std::u16string decoded;
        if (!decodeText(std::string_view(m_document.input() + start, end - start), decoded))
            return false;
        XmlNode* node = m_document.takeNode();
        if (node == nullptr)
            return false;
        node->type = type;
        node->name = cutName(name);
        node->textSource = kTextInput;
        node->textStart = start;
        node->textEnd = end;
        node->parent = parent;
        created = node;
        return true;
    }

    int attribute(XmlNode* parent, const std::u16string& name, XmlNode*& created)
    {
        char16_t c = 0;
        if (!m_reader.skipSpaces(c) || c != u'"')
            return kParseFailed;
        const std::size_t start = m_reader.pos();
        while (true)
        {
            if (!m_reader.raw(c))
                return kParseFailed;
            if (c == u'"')
                break;
        }
        return makeText(parent, name, start, m_reader.pos() - 1, XML_NODE_ATTRIBUTE, created) ? kParseAttribute
                                                                                              : kParseFailed;
    }

    int comment()
    {
        char16_t a = 0;
        char16_t b = 0;
        if (!m_reader.raw(a) || !m_reader.raw(b) || a != u'-' || b != u'-')
            return kParseFailed;
        int dashes = 0;
        char16_t c = 0;
        while (m_reader.raw(c))
        {
            if (c == u'>' && dashes >= 2)
            {
                m_reader.unread();
                return kParseComment;
            }
            dashes = c == u'-' ? dashes + 1 : 0;
        }
        return kParseFailed;
    }

    int declaration(XmlNode* parent, XmlNode*& created, int budget)
    {
        std::u16string name;
        bool equals = false;
        if (!readName(m_reader, name, equals) || equals || !sameName(name, u"xml"))
            return kParseFailed;
        char16_t c = 0;
        if (!m_reader.skipSpaces(c))
            return kParseFailed;
        m_reader.unread();
        std::u16string value;
        if (!readName(m_reader, name, equals) || !equals || !sameName(name, u"version") ||
            !readQuotedShort(m_reader, value) || !sameName(value, u"1.0"))
            return kParseFailed;
        while (true)
        {
            if (!m_reader.skipSpaces(c))
                return kParseFailed;
            if (c == u'?')
            {
                if (!m_reader.raw(c) || c != u'>')
                    return kParseFailed;
                break;
            }
            m_reader.unread();
            if (!readName(m_reader, name, equals) || !equals || !readQuotedShort(m_reader, value))
                return kParseFailed;
            if (sameName(name, u"encoding") && !sameName(value, u"utf-8"))
                return kParseFailed;
        }
        while (true)
        {
            const int result = item(parent, created, budget - 1);
            if (result != kParseComment && result != kParseCloseOpen)
                return result;
        }
    }

    int element(XmlNode* parent, const std::u16string& name, XmlNode*& created, int budget)
    {
        XmlNode* node = m_document.takeNode();
        if (node == nullptr)
            return kParseFailed;
        node->type = XML_NODE_ELEMENT;
        node->name = cutName(name);
        node->parent = parent;
        XmlNode** link = &node->firstChild;
        while (true)
        {
            XmlNode* child = nullptr;
            const int result = item(node, child, budget - 1);
            if (result == kParseEndTag)
            {
                created = node;
                return kParseElement;
            }
            if (result == kParseFailed)
            {
                releaseTree(m_document, node);
                m_document.releaseNode(node);
                return kParseFailed;
            }
            if (child != nullptr)
            {
                child->parent = node;
                *link = child;
                link = &child->nextSibling;
            }
        }
    }

    XmlDocument& m_document;
    TextReader m_reader;
};

XmlNode* findChild(const XmlNode* parent, std::int32_t type, std::u16string_view name) noexcept
{
    for (XmlNode* child = parent->firstChild; child != nullptr; child = child->nextSibling)
        if (child->type == type && sameName(child->name, name))
            return child;
    return nullptr;
}

XmlNode* firstOfType(const XmlNode* parent, std::int32_t type) noexcept
{
    for (XmlNode* child = parent->firstChild; child != nullptr; child = child->nextSibling)
        if (child->type == type)
            return child;
    return nullptr;
}

// Points an existing text child at new escaped bytes of the edit buffer, or appends one.
void setText(XmlDocument& document, XmlNode* element, std::int32_t type, std::u16string_view name,
             std::string_view escaped)
{
    const std::uint64_t start = document.editBuffer().size();
    if (!document.appendEdit(escaped))
        return;
    const std::uint64_t end = document.editBuffer().size();
    XmlNode* node = type == XML_NODE_CONTENT ? firstOfType(element, XML_NODE_CONTENT) : findChild(element, type, name);
    if (node == nullptr)
    {
        node = document.takeNode();
        if (node == nullptr)
            return;
        node->type = type;
        node->name = cutName(name);
        linkLast(element, node);
    }
    node->textSource = kTextEdit;
    node->textStart = start;
    node->textEnd = end;
}

bool copyChildren(XmlDocument& target, XmlNode* to, const XmlDocument& source, const XmlNode* from)
{
    for (const XmlNode* child = from->firstChild; child != nullptr; child = child->nextSibling)
    {
        if (child->type == XML_NODE_ATTRIBUTE || child->type == XML_NODE_CONTENT)
        {
            setText(target, to, child->type, child->type == XML_NODE_CONTENT ? kContentName : child->name,
                    source.textOf(*child));
        }
        else if (child->type == XML_NODE_ELEMENT)
        {
            XmlNode* copy = appendElement(target, to, child->name);
            if (copy == nullptr || !copyChildren(target, copy, source, child))
            {
                removeChildren(target, to);
                return false;
            }
        }
    }
    return true;
}

// Counts every byte, stores only what fits.
class Output
{
public:
    Output(char* buffer, std::size_t capacity) noexcept : m_buffer(buffer), m_capacity(capacity) {}
    void put(std::string_view bytes) noexcept
    {
        for (const char byte : bytes)
        {
            if (m_length < m_capacity)
                m_buffer[m_length] = byte;
            else
                m_overflow = true;
            ++m_length;
        }
    }
    std::size_t length() const noexcept { return m_length; }
    bool overflow() const noexcept { return m_overflow; }

private:
    char* m_buffer;
    std::size_t m_capacity;
    std::size_t m_length = 0;
    bool m_overflow = false;
};

bool writeName(Output& out, const std::u16string& name)
{
    std::string bytes;
    for (const char16_t unit : name)
        bytes.push_back(static_cast<char>(unit & 0xFF));
    out.put(bytes);
    return true;
}

bool writeValue(const XmlDocument& document, Output& out, const XmlNode& node)
{
    std::u16string decoded;
    std::string escaped;
    if (!decodeText(document.textOf(node), decoded) || !escapeText(decoded, escaped))
        return false;
    out.put(escaped);
    return true;
}

bool writeElement(const XmlDocument& document, Output& out, const XmlNode& element, std::size_t depth)
{
    const std::string indent(depth, ' ');
    out.put(indent);
    out.put("<");
    writeName(out, element.name);
    std::size_t attributes = 0;
    std::size_t elements = 0;
    const XmlNode* content = nullptr;
    for (const XmlNode* child = element.firstChild; child != nullptr; child = child->nextSibling)
    {
        if (child->type == XML_NODE_ATTRIBUTE)
        {
            ++attributes;
            out.put(" ");
            writeName(out, child->name);
            out.put("=\"");
            if (!writeValue(document, out, *child))
                return false;
            out.put("\"");
        }
        else if (child->type == XML_NODE_ELEMENT)
            ++elements;
        else if (child->type == XML_NODE_CONTENT && content == nullptr)
            content = child;
    }
    if (content != nullptr)
        out.put(">");
    else if (attributes > 0 && elements == 0)
    {
        out.put(" />\n");
        return true;
    }
    else
        out.put(">\n");
    if (content != nullptr && !writeValue(document, out, *content))
        return false;
    for (const XmlNode* child = element.firstChild; child != nullptr; child = child->nextSibling)
        if (child->type == XML_NODE_ELEMENT && !writeElement(document, out, *child, depth + 1))
            return false;
    if (content == nullptr)
        out.put(indent);
    out.put("</");
    writeName(out, element.name);
    out.put(">\n");
    return true;
}

void appendUtf8(std::string& out, char16_t unit)
{
    if (unit < 0x80)
        out.push_back(static_cast<char>(unit));
    else if (unit < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
    else
    {
        out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
        out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
}

std::u16string hexText(std::uint64_t value)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    do
    {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

int getHex(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::uint64_t& value)
{
    char16_t buffer[17] = {};
    std::uint32_t count = 17;
    if (getAttribute(document, element, name, buffer, count) != kOk)
        return kFailed;
    std::uint64_t result = 0;
    for (std::uint32_t i = 0; i + 1 < count; ++i)
    {
        const char16_t c = buffer[i] >= u'a' && buffer[i] <= u'z' ? static_cast<char16_t>(buffer[i] - 32) : buffer[i];
        int digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return kFailed;
        result = (result << 4) | static_cast<std::uint64_t>(digit);
    }
    value = result;
    return kOk;
}

}  // namespace

std::unique_ptr<XmlDocument> createDocument()
{
    try
    {
        return std::make_unique<XmlDocument>();
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

int parseBuffer(XmlDocument& document, const char* bytes, std::int64_t length, bool copy, int depthBudget)
{
    if (bytes == nullptr)
        return kFailed;
    const std::size_t size = length < 0 ? std::char_traits<char>::length(bytes) : static_cast<std::size_t>(length);
    try
    {
        if (!copy)
        {
            if (rootElement(document) != nullptr)
                return kFailed;
            document.setInput(bytes, size);
            Parser parser(document, bytes, size);
            XmlNode* created = nullptr;
            const int result = parser.item(&document.root(), created, depthBudget);
            if (result != kParseElement)
            {
                if (created != nullptr)
                {
                    releaseTree(document, created);
                    document.releaseNode(created);
                }
                return kFailed;
            }
            linkLast(&document.root(), created);
            return kOk;
        }
        auto parsed = createDocument();
        if (parsed == nullptr || parseBuffer(*parsed, bytes, length, false, depthBudget) != kOk)
            return kFailed;
        const XmlNode* source = rootElement(*parsed);
        XmlNode* target = createRoot(document, source->name);
        if (target == nullptr)
            return kFailed;
        return copyChildren(document, target, *parsed, source) ? kOk : kFailed;
    }
    catch (const std::exception&)
    {
        return kFailed;
    }
}

int loadFile(std::unique_ptr<XmlDocument>& document, const std::filesystem::path& path, int depthBudget)
{
    document.reset();
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > kMaxFileBytes)
        return kFailed;
    try
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return kFailed;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return kFailed;
        document = createDocument();
        if (document == nullptr)
            return kFailed;
        return parseBuffer(*document, bytes.data(), static_cast<std::int64_t>(bytes.size()), true, depthBudget);
    }
    catch (const std::exception&)
    {
        return kFailed;
    }
}

int writeBuffer(XmlDocument& document, const XmlNode* element, char* buffer, std::size_t& size)
{
    const std::size_t capacity = buffer == nullptr || size == 0 ? 0 : size - 1;
    Output out(buffer, capacity);
    out.put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    bool written = true;
    try
    {
        written = element == nullptr || writeElement(document, out, *element, 0);
    }
    catch (const std::exception&)
    {
        written = false;
    }
    if (!out.overflow() && buffer != nullptr)
        buffer[out.length()] = '\0';
    size = out.length() + 1;
    if (!written)
        return kFailed;
    return out.overflow() ? kTooSmall : kOk;
}

int writeString(XmlDocument& document, const XmlNode* element, std::string& text)
{
    text.clear();
    std::size_t size = 0;
    if (writeBuffer(document, element, nullptr, size) != kTooSmall)
        return kFailed;
    std::string buffer(size, '\0');
    std::size_t second = size;
    if (writeBuffer(document, element, buffer.data(), second) != kOk || second > size)
        return kFailed;
    buffer.resize(second - 1);
    text = std::move(buffer);
    return kOk;
}

int saveFile(XmlDocument& document, const XmlNode* element, const std::filesystem::path& path)
{
    try
    {
        std::string text;
        if (writeString(document, element, text) != kOk)
            return kFailed;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file)
            return kFailed;
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        return file ? kOk : kFailed;
    }
    catch (const std::exception&)
    {
        return kFailed;
    }
}

XmlNode* rootElement(XmlDocument& document) noexcept
{
    return firstOfType(&document.root(), XML_NODE_ELEMENT);
}

XmlNode* createRoot(XmlDocument& document, std::u16string_view name)
{
    if (rootElement(document) != nullptr)
        return nullptr;
    return appendElement(document, &document.root(), name);
}

XmlNode* appendElement(XmlDocument& document, XmlNode* parent, std::u16string_view name)
{
    if (parent == nullptr)
        return nullptr;
    XmlNode* node = document.takeNode();
    if (node == nullptr)
        return nullptr;
    node->type = XML_NODE_ELEMENT;
    node->name = cutName(name);
    linkLast(parent, node);
    return node;
}

XmlNode* findNextElement(XmlNode* parent, std::u16string_view name, std::uint64_t* cursor) noexcept
{
    if (parent == nullptr || (cursor != nullptr && *cursor == kCursorDone))
        return nullptr;
    std::uint64_t index = 0;
    const std::uint64_t start = cursor == nullptr ? 0 : *cursor;
    for (XmlNode* child = parent->firstChild; child != nullptr; child = child->nextSibling, ++index)
    {
        if (index < start)
            continue;
        if (child->type == XML_NODE_ELEMENT && sameName(child->name, name))
        {
            if (cursor != nullptr)
                *cursor = index + 1;
            return child;
        }
    }
    if (cursor != nullptr)
        *cursor = kCursorDone;
    return nullptr;
}

int getAttribute(XmlDocument& document, const XmlNode* element, std::u16string_view name, char16_t* buffer,
                 std::uint32_t& count)
{
    if (element == nullptr)
        return kFailed;
    const XmlNode* node = findChild(element, XML_NODE_ATTRIBUTE, name);
    std::u16string value;
    if (node == nullptr || !decodeText(document.textOf(*node), value))
        return kFailed;
    if (buffer == nullptr)
    {
        count = static_cast<std::uint32_t>(value.size() + 1);
        return kOk;
    }
    if (value.size() + 1 > count)
        return kFailed;
    value.copy(buffer, value.size());
    buffer[value.size()] = u'\0';
    count = static_cast<std::uint32_t>(value.size() + 1);
    return kOk;
}

bool getAttributeText(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::u16string& value)
{
    if (element == nullptr)
        return false;
    const XmlNode* node = findChild(element, XML_NODE_ATTRIBUTE, name);
    return node != nullptr && decodeText(document.textOf(*node), value);
}

int getAttributeHex32(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::uint32_t& value)
{
    std::uint64_t wide = 0;
    if (getHex(document, element, name, wide) != kOk)
        return kFailed;
    value = static_cast<std::uint32_t>(wide);
    return kOk;
}

int getAttributeHex64(XmlDocument& document, const XmlNode* element, std::u16string_view name, std::uint64_t& value)
{
    return getHex(document, element, name, value);
}

void setAttribute(XmlDocument& document, XmlNode* element, std::u16string_view name, std::u16string_view value)
{
    std::string escaped;
    if (element == nullptr || !escapeText(value, escaped))
        return;
    setText(document, element, XML_NODE_ATTRIBUTE, name, escaped);
}

void setAttributeHex32(XmlDocument& document, XmlNode* element, std::u16string_view name, std::uint32_t value)
{
    setAttribute(document, element, name, hexText(value));
}

void setAttributeHex64(XmlDocument& document, XmlNode* element, std::u16string_view name, std::uint64_t value)
{
    setAttribute(document, element, name, hexText(value));
}

bool getContent(XmlDocument& document, const XmlNode* element, std::u16string& value)
{
    const XmlNode* node = element == nullptr ? nullptr : firstOfType(element, XML_NODE_CONTENT);
    return node != nullptr && decodeText(document.textOf(*node), value);
}

void setContent(XmlDocument& document, XmlNode* element, std::u16string_view value)
{
    std::string escaped;
    if (element == nullptr || !escapeText(value, escaped))
        return;
    setText(document, element, XML_NODE_CONTENT, kContentName, escaped);
}

int removeNode(XmlDocument& document, XmlNode* node) noexcept
{
    if (node == nullptr || node->parent == nullptr)
        return kFailed;
    for (XmlNode** link = &node->parent->firstChild; *link != nullptr; link = &(*link)->nextSibling)
    {
        if (*link == node)
        {
            *link = node->nextSibling;
            releaseTree(document, node);
            document.releaseNode(node);
            return kOk;
        }
    }
    return kFailed;
}

int removeChildren(XmlDocument& document, XmlNode* node) noexcept
{
    if (node != nullptr)
        releaseTree(document, node);
    return kOk;
}

int clearDocument(XmlDocument& document) noexcept
{
    releaseTree(document, &document.root());
    return kOk;
}

bool escapeText(std::u16string_view value, std::string& out)
{
    out.clear();
    for (const char16_t unit : value)
    {
        switch (unit)
        {
        case u'<':
            out += "&lt;";
            break;
        case u'>':
            out += "&gt;";
            break;
        case u'&':
            out += "&amp;";
            break;
        case u'\'':
            out += "&apos;";
            break;
        case u'"':
            out += "&quot;";
            break;
        case u'\r':
            out += "&#x000D;";
            break;
        case u'\n':
            out += "&#x000A;";
            break;
        case 0:
            return false;
        default:
            appendUtf8(out, unit);
            break;
        }
    }
    return true;
}

bool decodeText(std::string_view text, std::u16string& out)
{
    out.clear();
    TextReader reader(text.data(), 0, text.size());
    char16_t c = 0;
    bool failed = false;
    while (reader.decode(c, failed))
        out.push_back(c);
    return !failed;
}

}  // namespace xmlstore
