#include "corelib/pki/x509/NameConstraintMatcher.h"

#include <cstring>

#include "corelib/pki/asn1/ASN1.h"

namespace corelib
{

namespace
{

// id-on-SmtpUTF8Mailbox (1.3.6.1.5.5.7.8.9): an internationalised mailbox carried as an other name. It is a
// mailbox all the same, so e-mail constraints must not be escaped by writing one in this form.
constexpr std::uint8_t kSmtpUtf8Mailbox[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x08, 0x09};

char lowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringAsciiCase(const char* first, const char* second, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length; ++i)
    {
        if (lowerAscii(first[i]) != lowerAscii(second[i]))
            return false;
    }
    return true;
}

const char* textOf(const ByteArray& bytes) noexcept
{
    return reinterpret_cast<const char*>(bytes.GetData());
}

std::size_t lengthOf(const ByteArray& bytes) noexcept
{
    return static_cast<std::size_t>(bytes.GetLength());
}

const char* findLast(const char* text, std::size_t length, char c) noexcept
{
    for (std::size_t i = length; i > 0; --i)
    {
        if (text[i - 1] == c)
            return text + i - 1;
    }
    return nullptr;
}

const char* findFirst(const char* text, std::size_t length, char c) noexcept
{
    return length == 0 ? nullptr : static_cast<const char*>(std::memchr(text, c, length));
}

// Attribute values of directory names are compared as text where they are text: case of the ASCII letters and
// runs of white space do not count, as names are written by hand and re-typed by authorities.
enum class ValueText
{
    kText,
    kNotText,
    kMalformed,
};

bool isSpace(std::uint32_t c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool appendFolded(CArrayNoThrow<std::uint32_t>& out, std::uint32_t c, bool& pendingSpace) noexcept
{
    if (isSpace(c))
    {
        pendingSpace = out.GetSize() > 0;
        return true;
    }
    if (pendingSpace && !out.Add(' '))
        return false;
    pendingSpace = false;
    return out.Add(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

ValueText foldedText(ASN1* value, CArrayNoThrow<std::uint32_t>& out) noexcept
{
    const ByteArray& bytes = value->GetValue();
    const std::uint8_t* at = bytes.GetData();
    const std::int64_t length = bytes.GetLength();
    bool pendingSpace = false;
    switch (value->GetTag())
    {
    case 0x13:  // PrintableString
    case 0x14:  // T61String, read as Latin-1
    case 0x16:  // IA5String
    case 0x1A:  // VisibleString
        for (std::int64_t i = 0; i < length; ++i)
        {
            if (!appendFolded(out, at[i], pendingSpace))
                return ValueText::kMalformed;
        }
        return ValueText::kText;
    case 0x1E:  // BMPString
    case 0x1C:  // UniversalString
    {
        const std::int64_t width = value->GetTag() == 0x1E ? 2 : 4;
        if (length % width != 0)
            return ValueText::kMalformed;
        for (std::int64_t i = 0; i < length; i += width)
        {
            std::uint32_t c = 0;
            for (std::int64_t k = 0; k < width; ++k)
                c = (c << 8) | at[i + k];
            if (!appendFolded(out, c, pendingSpace))
                return ValueText::kMalformed;
        }
        return ValueText::kText;
    }
    case 0x0C:  // UTF8String
        for (std::int64_t i = 0; i < length;)
        {
            const std::uint8_t lead = at[i];
            const std::int64_t extra = lead < 0x80             ? 0
                                       : (lead & 0xE0) == 0xC0 ? 1
                                       : (lead & 0xF0) == 0xE0 ? 2
                                       : (lead & 0xF8) == 0xF0 ? 3
                                                               : -1;
            if (extra < 0 || i + extra >= length)
                return ValueText::kMalformed;
            std::uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
            for (std::int64_t k = 1; k <= extra; ++k)
            {
                if ((at[i + k] & 0xC0) != 0x80)
                    return ValueText::kMalformed;
                c = (c << 6) | (at[i + k] & 0x3F);
            }
            if (!appendFolded(out, c, pendingSpace))
                return ValueText::kMalformed;
            i += extra + 1;
        }
        return ValueText::kText;
    default:
        return ValueText::kNotText;
    }
}

// kWithin when equal, kNotPermitted when not, kUncheckable when a text cannot be read.
NameConstraintMatcher::Verdict attributeEqual(ASN1* first, ASN1* second) noexcept
{
    if (first->GetTag() != 0x30 || second->GetTag() != 0x30 || first->GetChildCount() != 2 ||
        second->GetChildCount() != 2)
        return NameConstraintMatcher::kUncheckable;
    ASN1* firstType = first->GetChild(0);
    ASN1* secondType = second->GetChild(0);
    if (firstType->GetTag() != 0x06 || secondType->GetTag() != 0x06)
        return NameConstraintMatcher::kUncheckable;
    if (!firstType->ValueEquals(secondType->GetValue()))
        return NameConstraintMatcher::kNotPermitted;
    CArrayNoThrow<std::uint32_t> firstText;
    CArrayNoThrow<std::uint32_t> secondText;
    const ValueText a = foldedText(first->GetChild(1), firstText);
    const ValueText b = foldedText(second->GetChild(1), secondText);
    if (a == ValueText::kMalformed || b == ValueText::kMalformed)
        return NameConstraintMatcher::kUncheckable;
    if (a != b)
        return NameConstraintMatcher::kNotPermitted;
    if (a == ValueText::kNotText)
        return first->GetChild(1)->Equals(*second->GetChild(1)) ? NameConstraintMatcher::kWithin
                                                                : NameConstraintMatcher::kNotPermitted;
    if (firstText.GetSize() != secondText.GetSize())
        return NameConstraintMatcher::kNotPermitted;
    for (std::int64_t i = 0; i < firstText.GetSize(); ++i)
    {
        if (firstText[i] != secondText[i])
            return NameConstraintMatcher::kNotPermitted;
    }
    return NameConstraintMatcher::kWithin;
}

// Two RDNs are equal when they hold the same attributes, in any order.
NameConstraintMatcher::Verdict rdnEqual(ASN1* first, ASN1* second) noexcept
{
    if (first->GetTag() != 0x31 || second->GetTag() != 0x31)
        return NameConstraintMatcher::kUncheckable;
    const std::int64_t count = first->GetChildCount();
    if (count != second->GetChildCount())
        return NameConstraintMatcher::kNotPermitted;
    for (std::int64_t i = 0; i < count; ++i)
    {
        bool found = false;
        for (std::int64_t k = 0; k < count && !found; ++k)
        {
            const NameConstraintMatcher::Verdict verdict = attributeEqual(first->GetChild(i), second->GetChild(k));
            if (verdict == NameConstraintMatcher::kUncheckable)
                return verdict;
            found = verdict == NameConstraintMatcher::kWithin;
        }
        if (!found)
            return NameConstraintMatcher::kNotPermitted;
    }
    return NameConstraintMatcher::kWithin;
}

}  // namespace

NameConstraintMatcher::Verdict NameConstraintMatcher::Check(const NameConstraintsExtension& constraints,
                                                            const GeneralName& name) noexcept
{
    std::uint8_t kind = name.kind;
    if (kind == GeneralName::kOtherName && name.value.EqualsBytes(sizeof kSmtpUtf8Mailbox, kSmtpUtf8Mailbox))
        kind = GeneralName::kRfc822Name;
    const auto applies = [&](const NameConstraintsExtension::Subtree& subtree) {
        if (subtree.base.kind != kind)
            return false;
        // Other names of different forms are different kinds of name.
        return kind != GeneralName::kOtherName || subtree.base.value.Equals(name.value);
    };

    bool limited = false;
    bool permitted = false;
    const CArrayNoThrow<NameConstraintsExtension::Subtree>& allowed = constraints.GetPermitted();
    for (std::int64_t i = 0; i < allowed.GetSize(); ++i)
    {
        if (!applies(allowed[i]))
            continue;
        if (!allowed[i].boundsUsable)
            return kUncheckable;
        limited = true;
        if (permitted)
            continue;
        const Verdict verdict = matchOne(kind, name, allowed[i].base);
        if (verdict == kWithin)
            permitted = true;
        else if (verdict != kNotPermitted)
            return verdict;
    }
    if (limited && !permitted)
        return kNotPermitted;

    const CArrayNoThrow<NameConstraintsExtension::Subtree>& excluded = constraints.GetExcluded();
    for (std::int64_t i = 0; i < excluded.GetSize(); ++i)
    {
        if (!applies(excluded[i]))
            continue;
        if (!excluded[i].boundsUsable)
            return kUncheckable;
        const Verdict verdict = matchOne(kind, name, excluded[i].base);
        if (verdict == kWithin)
            return kExcluded;
        if (verdict != kNotPermitted)
            return verdict;
    }
    return kWithin;
}

NameConstraintMatcher::Verdict NameConstraintMatcher::matchOne(std::uint8_t kind, const GeneralName& name,
                                                               const GeneralName& base) noexcept
{
    // A mailbox in an other name has rules of its own for its internationalised text, which are not written
    // here: it is never taken to be inside or outside an e-mail subtree.
    if (name.kind != kind)
        return kUncheckable;
    switch (kind)
    {
    case GeneralName::kDnsName:
        return dns(name.value, base.value);
    case GeneralName::kRfc822Name:
        return email(name.value, base.value);
    case GeneralName::kUri:
        return uri(name.value, base.value);
    case GeneralName::kIpAddress:
        return ip(name.value, base.value);
    case GeneralName::kDirectoryName:
        return directory(name.value, base.value);
    default:
        return kUncheckable;
    }
}

NameConstraintMatcher::Verdict NameConstraintMatcher::dns(const ByteArray& name, const ByteArray& base) noexcept
{
    // "allowed.test" holds itself and every name below it; ".allowed.test" only the names below it.
    const std::size_t baseLength = lengthOf(base);
    const std::size_t nameLength = lengthOf(name);
    if (baseLength == 0)
        return kWithin;
    if (nameLength < baseLength)
        return kNotPermitted;
    const char* tail = textOf(name) + (nameLength - baseLength);
    if (nameLength > baseLength && textOf(base)[0] != '.' && tail[-1] != '.')
        return kNotPermitted;
    return equalIgnoringAsciiCase(tail, textOf(base), baseLength) ? kWithin : kNotPermitted;
}

NameConstraintMatcher::Verdict NameConstraintMatcher::email(const ByteArray& name, const ByteArray& base) noexcept
{
    // "user@host" one mailbox, "host" every mailbox on that host, ".host" every mailbox on the hosts below it.
    const char* nameText = textOf(name);
    const char* baseText = textOf(base);
    const std::size_t nameLength = lengthOf(name);
    const std::size_t baseLength = lengthOf(base);
    const char* nameAt = findLast(nameText, nameLength, '@');
    const char* baseAt = findLast(baseText, baseLength, '@');
    if (nameAt == nullptr)
        return kUncheckable;
    if (baseAt == nullptr && baseLength > 0 && baseText[0] == '.')
    {
        if (nameLength > baseLength &&
            equalIgnoringAsciiCase(nameText + (nameLength - baseLength), baseText, baseLength))
            return kWithin;
        return kNotPermitted;
    }
    const char* baseHost = baseText;
    if (baseAt != nullptr)
    {
        if (baseAt != baseText)
        {
            const std::size_t local = static_cast<std::size_t>(baseAt - baseText);
            if (local != static_cast<std::size_t>(nameAt - nameText))
                return kNotPermitted;
            if (std::memchr(baseText, 0, local) != nullptr || std::memchr(nameText, 0, local) != nullptr)
                return kUncheckable;
            // The local part is the mailbox owner's to interpret, so it is compared exactly.
            if (std::memcmp(baseText, nameText, local) != 0)
                return kNotPermitted;
        }
        baseHost = baseAt + 1;
    }
    const char* nameHost = nameAt + 1;
    const std::size_t baseHostLength = baseLength - static_cast<std::size_t>(baseHost - baseText);
    const std::size_t nameHostLength = nameLength - static_cast<std::size_t>(nameHost - nameText);
    if (baseHostLength != nameHostLength || !equalIgnoringAsciiCase(baseHost, nameHost, nameHostLength))
        return kNotPermitted;
    return kWithin;
}

NameConstraintMatcher::Verdict NameConstraintMatcher::uri(const ByteArray& name, const ByteArray& base) noexcept
{
    // A URI subtree is a host ("host" exactly, ".host" the hosts below it), held against the URI's host part.
    const char* text = textOf(name);
    const std::size_t length = lengthOf(name);
    const char* colon = findFirst(text, length, ':');
    const std::size_t afterScheme = colon == nullptr ? 0 : static_cast<std::size_t>(colon - text) + 1;
    if (colon == nullptr || length - afterScheme < 2 || colon[1] != '/' || colon[2] != '/')
        return kUncheckable;
    const char* host = colon + 3;
    const std::size_t rest = length - afterScheme - 2;
    const char* end = findFirst(host, rest, ':');
    if (end == nullptr)
        end = findFirst(host, rest, '/');
    const std::size_t hostLength = end == nullptr ? rest : static_cast<std::size_t>(end - host);
    if (hostLength == 0)
        return kUncheckable;
    const char* baseText = textOf(base);
    const std::size_t baseLength = lengthOf(base);
    if (baseLength > 0 && baseText[0] == '.')
    {
        if (hostLength > baseLength && equalIgnoringAsciiCase(host + (hostLength - baseLength), baseText, baseLength))
            return kWithin;
        return kNotPermitted;
    }
    return baseLength == hostLength && equalIgnoringAsciiCase(host, baseText, hostLength) ? kWithin : kNotPermitted;
}

NameConstraintMatcher::Verdict NameConstraintMatcher::ip(const ByteArray& name, const ByteArray& base) noexcept
{
    // A subtree is an address and its mask, 8 octets for IPv4 and 32 for IPv6; the families never mix.
    const std::int64_t length = name.GetLength();
    if (length != 4 && length != 16)
        return kUncheckable;
    if (base.GetLength() != 8 && base.GetLength() != 32)
        return kUncheckable;
    if (base.GetLength() != 2 * length)
        return kNotPermitted;
    for (std::int64_t i = 0; i < length; ++i)
    {
        const std::uint8_t mask = base.GetAt(length + i);
        if ((name.GetAt(i) & mask) != (base.GetAt(i) & mask))
            return kNotPermitted;
    }
    return kWithin;
}

NameConstraintMatcher::Verdict NameConstraintMatcher::directory(const ByteArray& name, const ByteArray& base) noexcept
{
    // A directory subtree holds the names that begin with its RDNs.
    CountedPtr<ASN1> nameRoot = ASN1::Parse(name, true);
    CountedPtr<ASN1> baseRoot = ASN1::Parse(base, true);
    if (!nameRoot || !baseRoot || nameRoot->GetTag() != 0x30 || baseRoot->GetTag() != 0x30)
        return kUncheckable;
    const std::int64_t baseCount = baseRoot->GetChildCount();
    if (baseCount > nameRoot->GetChildCount())
        return kNotPermitted;
    for (std::int64_t i = 0; i < baseCount; ++i)
    {
        const Verdict verdict = rdnEqual(nameRoot->GetChild(i), baseRoot->GetChild(i));
        if (verdict != kWithin)
            return verdict;
    }
    return kWithin;
}

}  // namespace corelib
