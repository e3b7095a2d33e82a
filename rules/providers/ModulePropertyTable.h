/*
 * Holds the names and types of the module properties in one compile-time table and cuts prefixes
 * from it. The enumerators number the rows, and firstModuleProperties copies the leading ones into
 * an array of the size a variant asks for. Since a prefix keeps the numbering, one enumerator
 * means the same property in a short and a full table.
 */
#pragma once

#include <array>
#include <cstddef>

#include "rules/providers/PropertyDescriptor.h"

namespace rules
{

// The properties of the module components "Module" and "ClientModule", one table for every variant;
// a variant offers the first N rows (30 without "ForeskScore", 31 with it).
enum ModuleProperty : unsigned
{
    ModuleSignerName = 0,
    ModuleCompanyName = 1,
    ModuleFileDescription = 2,
    ModuleProductName = 3,
    ModuleFileVersion = 4,
    ModuleProductVersion = 5,
    ModuleInternalName = 6,
    ModuleOriginalFileName = 7,
    ModulePackerName = 8,
    ModuleSfxName = 9,
    ModuleMachoSignatureId = 10,
    ModuleMachoUserId = 11,
    ModuleSha1 = 12,
    ModuleMd5 = 13,
    ModuleSha256 = 14,
    ModuleSignatureType = 15,
    ModuleWhitelist = 16,
    ModuleEmulationStatus = 17,
    ModuleFileSize = 18,
    ModuleFileOrigin = 19,
    ModuleIsDll = 20,
    ModuleIsExe = 21,
    ModuleIsNative = 22,
    ModuleIsMacho = 23,
    ModuleIsElf = 24,
    ModuleIsPe = 25,
    ModuleDaysSinceLastNearMiss = 26,
    ModuleMachoSignerCns = 27,
    ModuleMachoIsProtected = 28,
    ModuleTags = 29,
    // Has to stay last: a prefix can only drop rows from the end, so a row added after this one
    // would be missing wherever this one is left out.
    ModuleForeskScore = 30,
};

// Each row stands at the position its enumerator gives, for example ModuleSignatureType = 15 at
// index 15; insert or move a row only together with its enumerator.
inline constexpr std::array<PropertyDescriptor, 31> kModulePropertyTable{{
    {ModuleSignerName, u"SignerName", PT_String},
    {ModuleCompanyName, u"CompanyName", PT_String},
    {ModuleFileDescription, u"FileDescription", PT_String},
    {ModuleProductName, u"ProductName", PT_String},
    {ModuleFileVersion, u"FileVersion", PT_String},
    {ModuleProductVersion, u"ProductVersion", PT_String},
    {ModuleInternalName, u"InternalName", PT_String},
    {ModuleOriginalFileName, u"OriginalFileName", PT_String},
    {ModulePackerName, u"PackerName", PT_String},
    {ModuleSfxName, u"SFXName", PT_String},
    {ModuleMachoSignatureId, u"MachoSignatureId", PT_String},
    {ModuleMachoUserId, u"MachoUserId", PT_String},
    {ModuleSha1, u"Sha1", PT_Hash},
    {ModuleMd5, u"MD5", PT_Hash},
    {ModuleSha256, u"Sha256", PT_Hash},
    {ModuleSignatureType, u"SignatureType", PT_Integer},
    {ModuleWhitelist, u"Whitelist", PT_Integer},
    {ModuleEmulationStatus, u"EmulationStatus", PT_Integer},
    {ModuleFileSize, u"FileSize", PT_UnsignedInteger},
    {ModuleFileOrigin, u"FileOrigin", PT_Integer},
    {ModuleIsDll, u"IsDLL", PT_Bool},
    {ModuleIsExe, u"IsExe", PT_Bool},
    {ModuleIsNative, u"IsNative", PT_Bool},
    {ModuleIsMacho, u"IsMacho", PT_Bool},
    {ModuleIsElf, u"IsElf", PT_Bool},
    {ModuleIsPe, u"IsPe", PT_Bool},
    {ModuleDaysSinceLastNearMiss, u"DaysSinceLastNearMiss", PT_Integer},
    {ModuleMachoSignerCns, u"MachoSignerCns", PT_StringsSet},
    {ModuleMachoIsProtected, u"MachoIsProtected", PT_Bool},
    {ModuleTags, u"Tags", PT_StringsSet},
    {ModuleForeskScore, u"ForeskScore", PT_UnsignedInteger},
}};

// The first N rows of the table.
template <std::size_t N>
constexpr std::array<PropertyDescriptor, N> firstModuleProperties()
{
    // Asking for 32 rows stops the build here, as the last index is 30.
    static_assert(N <= kModulePropertyTable.size());
    // The braces give the rows a value before the loop overwrites them, so PropertyDescriptor must
    // be default constructible.
    std::array<PropertyDescriptor, N> rows{};
    for (std::size_t i = 0; i < N; ++i)
        rows[i] = kModulePropertyTable[i];
    // With N = 30 the last row copied is ModuleTags; with N = 31 it is ModuleForeskScore.
    return rows;
}

}  // namespace rules
