#include "corelib/pki/asn1/ASN1.h"

#include <cstring>

#include "corelib/pki/asn1/DerPrimitives.h"

namespace corelib
{

namespace
{

// One element waiting to be expanded by a decode pass.
struct DecodeNode
{
    std::uint64_t contentOffset = 0;
    std::uint64_t depth = 0;
    ASN1* element = nullptr;
};

}  // namespace

ASN1::ASN1(std::uint8_t tag) noexcept : m_tag(tag)
{
    m_flags = kChildrenKnown | (tag == 0 ? kIndefinite : 0);
    const std::uint8_t bytes[2] = {tag, 0};
    if (!m_encoding.Assign(2, bytes))
        m_flags |= kInvalid;
    else
        m_value.SetView(m_encoding, 2, 0);
}

ASN1::ASN1(std::uint8_t tag, const ByteArray& value) noexcept : m_tag(tag)
{
    m_flags = kChildrenKnown | (tag == 0 ? kIndefinite : 0);
    const auto length = static_cast<std::uint64_t>(value.GetLength());
    const std::uint64_t octets = DerLengthOctets(length, false);
    if (length > kMaxDerLength || !m_encoding.SetSize(static_cast<std::int64_t>(1 + octets + length)))
    {
        m_encoding.Clear();
        m_flags |= kInvalid;
        return;
    }
    std::uint8_t* out = m_encoding.GetData();
    out[0] = tag;
    WriteDerLength(out + 1, length, false);
    if (length > 0)
        std::memcpy(out + 1 + octets, value.GetData(), length);
    m_value.SetView(m_encoding, static_cast<std::int64_t>(1 + octets), static_cast<std::int64_t>(length));
}

ASN1::~ASN1()
{
    // A lazily read tree can nest as deep as its input allows, so it is taken apart without recursion: the
    // children of the last child move up here before that child goes, and each element moves at most once.
    while (m_children.GetSize() > 0)
    {
        ASN1& last = m_children[m_children.GetSize() - 1];
        if (last.m_children.GetSize() > 0 && m_children.AppendRelocated(last.m_children))
            continue;
        // A childless element, or no room to move its children: it goes as it is.
        m_children.SetSize(m_children.GetSize() - 1);
    }
}

ASN1::ASN1(const ASN1& other) noexcept
{
    CopyFrom(other);
}

ASN1& ASN1::operator=(const ASN1& other) noexcept
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

bool ASN1::CopyFrom(const ASN1& other) noexcept
{
    if (this == &other)
        return IsValid();
    m_children.SetSize(0);
    if (!other.IsValid())
    {
        m_flags |= kInvalid;
        return false;
    }
    m_tag = other.m_tag;
    m_flags = other.m_flags;
    m_value = other.m_value;
    m_encoding = other.m_encoding;
    if (!m_children.SetSize(other.m_children.GetSize()))
    {
        m_flags |= kInvalid;
        return false;
    }
    for (std::int64_t i = 0; i < other.m_children.GetSize(); ++i)
    {
        if (!m_children[i].CopyFrom(other.m_children[i]))
        {
            m_flags |= kInvalid;
            return false;
        }
    }
    return true;
}

CountedPtr<ASN1> ASN1::Parse(const ByteArray& bytes, bool deep) noexcept
{
    CountedPtr<ASN1> element = MakeCounted<ASN1>();
    if (!element)
        return {};
    const DerHeader header = ParseDerHeader(bytes, 0);
    if (!header.ok)
        return {};
    element->m_tag = header.tag;
    element->m_flags = header.indefinite ? kIndefinite : 0;
    // The encoding is the whole input: octets after the element are neither refused nor cut off.
    element->m_encoding = bytes;
    if (!element->m_value.SetView(bytes, static_cast<std::int64_t>(1 + header.lengthOctets),
                                  static_cast<std::int64_t>(header.length)))
        return {};
    if (!element->Decode(deep))
        return {};
    return element;
}

bool ASN1::Decode(bool deep) noexcept
{
    if (!IsConstructed())
    {
        m_flags |= kChildrenKnown;
        return true;
    }
    CArrayNoThrow<DecodeNode> stack;
    if (!stack.Add(DecodeNode{0, 1, this}))
        return false;
    const auto rootLength = static_cast<std::uint64_t>(m_value.GetLength());
    while (stack.GetSize() > 0)
    {
        const DecodeNode node = stack[stack.GetSize() - 1];
        stack.SetSize(stack.GetSize() - 1);
        ASN1& x = *node.element;
        if (x.GetEncoding().IsEmpty())
            return false;
        if (node.contentOffset + 1 >= rootLength)
            continue;
        if (node.depth > kMaxDepth)
            return false;
        if (!x.IsConstructed())
        {
            x.m_flags |= kChildrenKnown;
            continue;
        }
        std::int64_t count = 0;
        if (!CountDerElements(x.m_value, &count))
            return false;
        if (!x.m_children.SetSize(0) || !x.m_children.SetSize(count))
            return false;
        std::int64_t position = 0;
        for (std::int64_t i = 0; i < count; ++i)
        {
            const DerHeader header = ParseDerHeader(x.m_value, position);
            if (!header.ok)
                return false;
            ASN1& child = x.m_children[i];
            const auto headerLength = static_cast<std::int64_t>(1 + header.lengthOctets);
            const auto whole = headerLength + static_cast<std::int64_t>(header.length);
            child.m_tag = header.tag;
            child.m_flags = header.indefinite ? kIndefinite : 0;
            if (!child.m_encoding.SetView(x.m_value, position, whole) ||
                !child.m_value.SetView(x.m_value, position + headerLength, static_cast<std::int64_t>(header.length)))
                return false;
            if (!child.IsConstructed())
            {
                child.m_flags |= kChildrenKnown;
            }
            else if (deep || header.indefinite)
            {
                // An indefinite element's extent is only known by scanning, so it is expanded at once.
                if (!stack.Add(DecodeNode{node.contentOffset + static_cast<std::uint64_t>(position + headerLength),
                                          node.depth + 1, &child}))
                    return false;
            }
            position += whole;
        }
        x.m_flags |= kChildrenKnown;
    }
    m_flags = static_cast<std::uint8_t>((m_flags | kChildrenKnown) & ~kModified);
    return true;
}

bool ASN1::decodeIfNeeded() noexcept
{
    if ((m_flags & kChildrenKnown) != 0)
        return true;
    return Decode(false);
}

bool ASN1::EnsureDecoded(bool deep) noexcept
{
    if (!deep)
        return decodeIfNeeded();
    // Lazily read trees may be deeper than one pass allows, so the walk keeps its own stack.
    CArrayNoThrow<ASN1*> pending;
    if (!pending.Add(this))
        return false;
    while (pending.GetSize() > 0)
    {
        ASN1* element = pending[pending.GetSize() - 1];
        pending.SetSize(pending.GetSize() - 1);
        if (!element->decodeIfNeeded())
            return false;
        for (std::int64_t i = 0; i < element->m_children.GetSize(); ++i)
        {
            if (element->m_children[i].IsConstructed() && !pending.Add(&element->m_children[i]))
                return false;
        }
    }
    return true;
}

std::int64_t ASN1::GetChildCount() noexcept
{
    if (!decodeIfNeeded())
        return 0;
    return m_children.GetSize();
}

ASN1* ASN1::GetChildOfType(std::int64_t index, std::uint8_t expectedTag) noexcept
{
    if (!decodeIfNeeded() || index < 0 || index >= m_children.GetSize())
        return nullptr;
    ASN1* child = &m_children[index];
    return child->m_tag == expectedTag ? child : nullptr;
}

bool ASN1::HasChild(std::int64_t index) noexcept
{
    if (!decodeIfNeeded())
        return false;
    const auto small = static_cast<std::int32_t>(index);
    return small >= 0 && small < static_cast<std::int32_t>(m_children.GetSize());
}

const ByteArray& ASN1::GetValue() noexcept
{
    if (m_value.IsEmpty())
        GetEncoding();
    return m_value;
}

const ByteArray& ASN1::GetEncoding() noexcept
{
    if ((m_flags & kModified) != 0)
    {
        ByteArray fresh;
        if (!Encode(fresh, 0))
            m_flags |= kInvalid;
        else
            m_flags &= static_cast<std::uint8_t>(~kModified);
    }
    return m_encoding;
}

bool ASN1::Equals(ASN1& other) noexcept
{
    const ByteArray& mine = GetEncoding();
    const ByteArray& theirs = other.GetEncoding();
    return mine.GetLength() != 0 && mine.Equals(theirs);
}

bool ASN1::GetInteger(std::int32_t* out) const noexcept
{
    if (out == nullptr || m_tag != 0x02)
        return false;
    std::uint32_t result = 0;
    for (std::int64_t i = 0; i < m_value.GetLength(); ++i)
        result = (result << 8) | m_value.GetAt(i);
    *out = static_cast<std::int32_t>(result);
    return true;
}

std::uint64_t ASN1::GetContentSize() noexcept
{
    decodeIfNeeded();
    if (m_children.GetSize() == 0)
        return static_cast<std::uint64_t>(m_value.GetLength());
    std::uint64_t size = 0;
    for (std::int64_t i = 0; i < m_children.GetSize(); ++i)
        size += m_children[i].GetEncodedSize();
    return size;
}

std::uint64_t ASN1::GetEncodedSize() noexcept
{
    const std::uint64_t contents = GetContentSize();
    return 1 + DerLengthOctets(contents, (m_flags & kIndefinite) != 0) + contents;
}

bool ASN1::AddChild(const ASN1& child) noexcept
{
    if (!decodeIfNeeded())
        return false;
    if (&child == this || !child.IsValid())
        return false;
    m_flags |= kModified;
    if (!m_children.SetSize(m_children.GetSize() + 1))
        return false;
    ASN1& added = m_children[m_children.GetSize() - 1];
    if (!added.CopyFrom(child))
        added.m_flags |= kInvalid;
    GetEncoding();
    return IsValid();
}

bool ASN1::Encode(ByteArray& target, std::int64_t position) noexcept
{
    const std::uint64_t size = GetEncodedSize();
    if (size > kMaxDerLength)
        return false;
    if (position == 0 && !target.SetSize(static_cast<std::int64_t>(size)))
        return false;
    if (position < 0 || static_cast<std::uint64_t>(target.GetLength() - position) < size)
        return false;
    std::uint8_t* out = target.GetData() + position;
    std::uint64_t headerLength = 0;
    if ((m_flags & kModified) == 0 && m_encoding.GetLength() == static_cast<std::int64_t>(size))
    {
        std::memcpy(out, m_encoding.GetData(), size);
        headerLength = size - static_cast<std::uint64_t>(m_value.GetLength());
    }
    else if (m_tag == 0)
    {
        out[0] = 0;
        out[1] = 0;
        headerLength = 2;
    }
    else
    {
        const bool indefinite = (m_flags & kIndefinite) != 0;
        const std::uint64_t contents = GetContentSize();
        out[0] = m_tag;
        WriteDerLength(out + 1, contents, indefinite);
        headerLength = 1 + DerLengthOctets(contents, indefinite);
        if (m_children.GetSize() > 0)
        {
            std::int64_t at = position + static_cast<std::int64_t>(headerLength);
            for (std::int64_t i = 0; i < m_children.GetSize(); ++i)
            {
                ASN1& child = m_children[i];
                const std::uint64_t childSize = child.GetEncodedSize();
                if (!child.Encode(target, at))
                    return false;
                at += static_cast<std::int64_t>(childSize);
            }
        }
        else if (m_value.GetLength() > 0)
        {
            std::memmove(out + headerLength, m_value.GetData(), static_cast<std::size_t>(m_value.GetLength()));
        }
    }
    // The built tree shares the one buffer again.
    m_encoding.SetView(target, position, static_cast<std::int64_t>(size));
    m_value.SetView(target, position + static_cast<std::int64_t>(headerLength),
                    static_cast<std::int64_t>(size - headerLength));
    m_flags &= static_cast<std::uint8_t>(~kModified);
    return true;
}

}  // namespace corelib
