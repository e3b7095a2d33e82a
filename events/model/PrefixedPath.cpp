/*
 * Splits full paths into a location kind and the path below it, joins them again and compares the
 * results. Both ways of making a value, the constructor and fromFullPath, strip one separator
 * after a prefix, lower-case the text unless the kind is a Linux kind, and then call computeViews.
 * That order matters, because fileName and extension only slice relativePath_ by the offsets
 * stored there. Prefix matching and equals ignore case through UnitUpper, while operator==
 * compares the stored units directly.
 */
#include "events/model/PrefixedPath.h"

#include "events/model/LocationPrefixTable.h"

#include <cwctype>
#include <locale>
#include <utility>

namespace events
{

namespace
{

// Case folding works unit by unit, as the agents do it: surrogates are left alone. Upper-casing
// uses the global locale's wide classification, looked up once per comparison.
class UnitUpper
{
public:
    UnitUpper() : facet_(std::use_facet<std::ctype<wchar_t>>(locale_)) {}

    char16_t operator()(char16_t unit) const
    {
        if (unit >= 0xD800 && unit <= 0xDFFF)
        {
            return unit;
        }
        return static_cast<char16_t>(facet_.toupper(static_cast<wchar_t>(unit)));
    }

private:
    // Must stay declared before facet_: members are initialised in this order, and the locale
    // keeps the facet behind the reference alive.
    std::locale locale_;
    const std::ctype<wchar_t>& facet_;
};

char16_t lowerUnit(char16_t unit)
{
    // Paths are mostly ASCII, and the server's locale (C.UTF-8) folds ASCII as A-Z to a-z: the C library's
    // table is only asked about the other units.
    if (unit < 0x80)
    {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
    {
        return unit;
    }
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(unit)));
}

void lowerInPlace(std::u16string& text)
{
    for (auto& unit : text)
    {
        unit = lowerUnit(unit);
    }
}

// The length test comes first so that text[i] stays in range; an empty prefix matches any text.
bool startsWithIgnoringCase(const UnitUpper& upper, std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        if (upper(text[i]) != upper(prefix[i]))
        {
            return false;
        }
    }
    return true;
}

// Text without a NUL comes back whole.
std::u16string_view upToNul(std::u16string_view text)
{
    auto nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

// Fallback for fromFullPath, tried after the platform's rows. It has static storage, so a pointer
// to it stays valid.
constexpr LocationPrefix kTempRow{9, u"%TEMP%"};

}  // namespace

PrefixedPath::PrefixedPath(std::uint32_t kind, std::u16string path) : kind(kind), relativePath_(std::move(path))
{
    // Only one separator goes: a path that starts with two keeps the second, and toString then
    // adds none of its own.
    if (!LocationPrefixTable::isUnprefixedKind(kind) && !relativePath_.empty() &&
        relativePath_.front() == LocationPrefixTable::separatorOf(kind))
    {
        relativePath_.erase(0, 1);
    }
    if (!LocationPrefixTable::isLinuxKind(kind))
    {
        lowerInPlace(relativePath_);
    }
    computeViews();
}

// The first matching row wins, so the order of the rows decides between prefixes that overlap. The
// prefix is cut by its length, not by its spelling: "%temp%" in any case loses 6 units and gives
// kind 9, if no earlier row took it.
PrefixedPath PrefixedPath::fromFullPath(std::u16string_view fullPath, std::uint32_t platform)
{
    const UnitUpper upper;
    const LocationPrefix* match = nullptr;
    for (const auto& row : LocationPrefixTable::rowsOfPlatform(platform))
    {
        // An empty prefix would match every path and hide the rows after it.
        if (!row.prefix.empty() && startsWithIgnoringCase(upper, fullPath, row.prefix))
        {
            match = &row;
            break;
        }
    }
    if (match == nullptr && (platform == Windows || platform == AnyPlatform) &&
        startsWithIgnoringCase(upper, fullPath, kTempRow.prefix))
    {
        match = &kTempRow;
    }

    PrefixedPath result;
    std::u16string_view rest = fullPath;
    if (match != nullptr)
    {
        result.kind = match->kind;
        rest.remove_prefix(match->prefix.size());
        if (!rest.empty() && rest.front() == LocationPrefixTable::separatorOf(match->kind))
        {
            rest.remove_prefix(1);
        }
    }
    else
    {
        // Without a match the whole text is kept, leading separator included; AnyPlatform gets
        // kind 0 just as Windows does.
        result.kind = platform == Osx ? 64 : platform == Linux ? 256 : 0;
    }
    result.relativePath_.assign(rest);
    if (!LocationPrefixTable::isLinuxKind(result.kind))
    {
        lowerInPlace(result.relativePath_);
    }
    result.computeViews();
    return result;
}

std::u16string PrefixedPath::toString(bool addSeparatorWhenEmpty) const
{
    const auto prefix = LocationPrefixTable::prefixOf(kind);
    const char16_t separator = LocationPrefixTable::separatorOf(kind);
    std::u16string text;
    text.reserve(prefix.size() + 1 + relativePath_.size());
    text.append(prefix);
    if (!prefix.empty())
    {
        // A relative path that still starts with a separator gets no second one; an empty one gets
        // it only on request. Paths of a kind without a prefix come back unchanged.
        const bool needSeparator = relativePath_.empty() ? addSeparatorWhenEmpty : relativePath_.front() != separator;
        if (needSeparator)
        {
            text.push_back(separator);
        }
    }
    text.append(relativePath_);
    return text;
}

bool PrefixedPath::equals(const PrefixedPath& other) const
{
    const bool bothUnprefixed =
        LocationPrefixTable::isUnprefixedKind(kind) && LocationPrefixTable::isUnprefixedKind(other.kind);
    if (!bothUnprefixed && kind != other.kind)
    {
        return false;
    }
    // Units from the first NUL on take no part here, unlike in operator==.
    const auto a = upToNul(relativePath_);
    const auto b = upToNul(other.relativePath_);
    // With equal lengths the prefix test covers the whole text. Case is folded again because Linux
    // kinds keep theirs.
    return a.size() == b.size() && startsWithIgnoringCase(UnitUpper(), a, b);
}

// The view points into relativePath_, so it must not outlive this object or a change to it. For a
// path ending in a separator the offset equals the size, which gives an empty name.
std::u16string_view PrefixedPath::fileName() const noexcept
{
    return std::u16string_view(relativePath_).substr(fileNameOffset_);
}

std::u16string_view PrefixedPath::extension() const noexcept
{
    return std::u16string_view(relativePath_).substr(extensionOffset_, extensionLength_);
}

// The offsets travel with the text they index; any new cached field has to be swapped here too.
void PrefixedPath::swap(PrefixedPath& other) noexcept
{
    std::swap(kind, other.kind);
    relativePath_.swap(other.relativePath_);
    std::swap(fileNameOffset_, other.fileNameOffset_);
    std::swap(extensionOffset_, other.extensionOffset_);
    std::swap(extensionLength_, other.extensionLength_);
}

// Has to run again after any change to relativePath_ or to the kind, whose separator it searches
// for. For "setup.exe:zone" the file name offset is 0, the name is cut to "setup.exe", the dot is
// at 5, and the extension starts at 6 with length 9 - 5 - 1 = 3.
void PrefixedPath::computeViews() noexcept
{
    const std::u16string_view path(relativePath_);
    const auto lastSeparator = path.rfind(LocationPrefixTable::separatorOf(kind));
    fileNameOffset_ = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;

    // An alternate data stream suffix ("name.ext:stream") takes no part in the extension.
    auto name = path.substr(fileNameOffset_);
    name = name.substr(0, name.find(u':'));
    const auto dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos)
    {
        extensionOffset_ = fileNameOffset_;
        extensionLength_ = 0;
    }
    else
    {
        // For a name ending in a dot this is at most the size of the path and the length is 0, so
        // extension() stays in range.
        extensionOffset_ = fileNameOffset_ + dot + 1;
        extensionLength_ = name.size() - dot - 1;
    }
}

bool PrefixedPath::operator==(const PrefixedPath& other) const
{
    const char16_t separator = LocationPrefixTable::separatorOf(kind);
    std::u16string_view right = other.relativePath_;
    // An empty left side gets no such allowance: it differs from a right side that is just a
    // separator.
    if (!right.empty() && right.back() == separator && !relativePath_.empty() && relativePath_.back() != separator)
        right.remove_suffix(1);
    const bool sameKind = kind == other.kind || (LocationPrefixTable::isUnprefixedKind(kind) &&
                                                 LocationPrefixTable::isUnprefixedKind(other.kind));
    return sameKind && std::u16string_view(relativePath_) == right;
}

}  // namespace events
