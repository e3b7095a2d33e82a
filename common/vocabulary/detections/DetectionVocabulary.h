#pragma once

#include "common/vocabulary/NameTable.h"

#include <cstdint>

namespace utils
{

// Severity of a detection as stored.
enum class Severity : std::int32_t
{
    Ok = 0,
    Information = 1,
    Warning = 2,
    Threat = 3,
};

inline constexpr auto severityNames = vocabulary::makeNameTable<Severity>({
    {Severity::Ok, "OK"},
    {Severity::Information, "Information"},
    {Severity::Warning, "Warning"},
    {Severity::Threat, "Threat"},
});

// Trust level of a module's signature; a higher number is more trusted, so the values are compared.
enum class ModuleSignatureState : std::int32_t
{
    Present = 50,
    Invalid = 60,
    None = 70,
    Adhoc = 75,
    Valid = 80,
    Trusted = 90,
};

inline constexpr auto moduleSignatureStateNames = vocabulary::makeNameTable<ModuleSignatureState>({
    {ModuleSignatureState::Trusted, "Trusted"},
    {ModuleSignatureState::Valid, "Valid"},
    {ModuleSignatureState::None, "None"},
    {ModuleSignatureState::Adhoc, "Adhoc"},
    {ModuleSignatureState::Invalid, "Invalid"},
    {ModuleSignatureState::Present, "Present"},
});

// What established a module's trust level.
enum class SignatureTrustSource : std::int32_t
{
    None = 0,
    Scanner = 1,
    Repunet = 2,
    Certificate = 3,
};

inline constexpr auto signatureTrustSourceNames = vocabulary::makeNameTable<SignatureTrustSource>({
    {SignatureTrustSource::None, "None"},
    {SignatureTrustSource::Scanner, "Scanner"},
    {SignatureTrustSource::Repunet, "Repunet"},
    {SignatureTrustSource::Certificate, "Certificate"},
});

}  // namespace utils
