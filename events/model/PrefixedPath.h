#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace events
{

// A path as one of the agents' well-known location kinds plus the path below that location.
// File name and extension are found when the value is made, so that a path shared between threads
// is only ever read.
class PrefixedPath
{
public:
    // Numbering of the rules' OS attribute, used to pick the location rows when splitting.
    enum Platform : std::uint32_t
    {
        Windows = 0,
        Osx = 1,
        Linux = 2,
        AnyPlatform = 3,
    };

    PrefixedPath() = default;
    // Takes the path over; drops one leading separator of a prefixed kind and lower-cases the
    // path unless the kind is a Linux kind.
    PrefixedPath(std::uint32_t kind, std::u16string path);

    // Splits a full path into the first matching location of the platform and the rest.
    static PrefixedPath fromFullPath(std::u16string_view fullPath, std::uint32_t platform);

    // The full text: prefix, separator, relative path. With addSeparatorWhenEmpty a prefixed path
    // whose relative part is empty still ends in its separator.
    std::u16string toString(bool addSeparatorWhenEmpty) const;

    // Same path: kinds equal (any two unprefixed kinds count as equal), relative paths equal
    // ignoring case.
    bool equals(const PrefixedPath& other) const;

    // Same path as the rule comparators see it: kinds equal (any two unprefixed kinds count as equal) and
    // relative paths equal code unit by code unit, since stored paths are already lower-cased where their
    // kind asks for it. One trailing separator on the right side is ignored when the left side has none,
    // so a == b may hold while b == a does not.
    bool operator==(const PrefixedPath& other) const;

    std::u16string_view relativePath() const noexcept { return relativePath_; }
    const std::u16string& relativePathString() const noexcept { return relativePath_; }
    std::u16string_view fileName() const noexcept;
    std::u16string_view extension() const noexcept;

    // The views are always present; these remain for callers written against lazy views.
    void computeFileName() const noexcept {}
    void computeExtension() const noexcept {}

    void swap(PrefixedPath& other) noexcept;

    std::uint32_t kind = 0;

private:
    void computeViews() noexcept;

    std::u16string relativePath_;
    // Offsets into relativePath_, so copies and moves stay valid without fix-ups.
    std::size_t fileNameOffset_ = 0;
    std::size_t extensionOffset_ = 0;
    std::size_t extensionLength_ = 0;
};

inline void swap(PrefixedPath& a, PrefixedPath& b) noexcept
{
    a.swap(b);
}

}  // namespace events
