#pragma once

#include <cstdint>

#include "corelib/pki/x509/GeneralName.h"
#include "corelib/pki/x509/NameConstraintsExtension.h"

namespace corelib
{

// Whether one name of a certificate lies in the name space an authority above it was limited to. Names are
// only held against subtrees of their own kind; a kind no subtree names is not limited at all.
class NameConstraintMatcher
{
public:
    enum Verdict : std::int32_t
    {
        kWithin = 0,
        // Subtrees of the name's kind are permitted and the name is in none of them.
        kNotPermitted = 1,
        kExcluded = 2,
        // The name or a subtree of its kind cannot be compared (a kind without matching rules, subtree bounds,
        // a malformed address or text): the name cannot be shown to lie inside, so it does not.
        kUncheckable = 3,
    };

    static Verdict Check(const NameConstraintsExtension& constraints, const GeneralName& name) noexcept;

private:
    static Verdict matchOne(std::uint8_t kind, const GeneralName& name, const GeneralName& base) noexcept;
    static Verdict dns(const ByteArray& name, const ByteArray& base) noexcept;
    static Verdict email(const ByteArray& name, const ByteArray& base) noexcept;
    static Verdict uri(const ByteArray& name, const ByteArray& base) noexcept;
    static Verdict ip(const ByteArray& name, const ByteArray& base) noexcept;
    static Verdict directory(const ByteArray& name, const ByteArray& base) noexcept;
};

}  // namespace corelib
