#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/providers/PropertyDescriptor.h"

namespace rules
{

// What the three process components ("ProcessInfo", "ClientProcessInfo", "ServiceProcessInfo")
// share apart from the process they follow: the one property table, the integrity level names and
// the white-space collapsing of command lines, which rule values of the command line go through too.
struct ProcessInfoPropertyTable
{
    enum Property : unsigned
    {
        CommandLine = 0,
        CaseSensitiveCommandLine = 1,
        CommandLineLength = 2,
        ProcessOwner = 3,
        ProcessOwnerSID = 4,
        IntegrityLevel = 5,
        ProcessLevel = 6,
        ProcessDistance = 7,
        Compromised = 8,
        LnkPath = 9,
        RiskScore = 10,
        SentBytes = 11,
    };

    // Level, distance, compromised flag, risk score and sent bytes change while the process lives
    // (or with the position in the chain), so comparisons of them are never kept for the process.
    static constexpr std::array<PropertyDescriptor, 12> kProperties{{
        {CommandLine, u"CommandLine", PT_String},
        {CaseSensitiveCommandLine, u"CaseSensitiveCommandLine", PT_CaseSensitiveString},
        {CommandLineLength, u"CommandLineLength", PT_Integer},
        {ProcessOwner, u"ProcessOwner", PT_String},
        {ProcessOwnerSID, u"ProcessOwnerSID", PT_String},
        {IntegrityLevel, u"IntegrityLevel", PT_Integer},
        {ProcessLevel, u"ProcessLevel", PT_Integer, false},
        {ProcessDistance, u"ProcessDistance", PT_Integer, false},
        {Compromised, u"Compromised", PT_Bool, false},
        {LnkPath, u"LnkPath", PT_Path},
        {RiskScore, u"RiskScore", PT_UnsignedInteger, false},
        {SentBytes, u"SentBytes", PT_UnsignedInteger, false},
    }};

    // The texts kept per process: command line (both forms), owner name and owner SID.
    static constexpr std::size_t kCachedTexts = 5;

    // "IncreaseRiskScore" and "IncreaseParentRiskScore": a rule may not test the score it raises.
    static constexpr std::uint32_t kRiskScoreConflicts = (1u << 26) | (1u << 27);

    // Each run of white space shrinks to its first unit; nothing is trimmed at the ends.
    static std::u16string collapseWhiteSpace(std::u16string_view text);

    // The integrity level of a name ("Untrusted" to "Protected process"), compared ignoring case.
    static std::optional<std::int64_t> integrityLevelOfName(std::u16string_view name);
};

}  // namespace rules
