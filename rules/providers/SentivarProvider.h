#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "Sentivar": the version of the server that evaluates the rule. Its values are
// constants of the build, the same for every event and context, so bind always succeeds and reset
// has nothing to forget. No SQL form: stored events do not know which server judged them.
class SentivarProvider final : public PropertiesProviderCRT<SentivarProvider>
{
public:
    enum Property : unsigned
    {
        VersionString = 0,
        VersionMajor = 1,
        VersionMinor = 2,
        BuildNumber = 3,
    };

    static constexpr std::u16string_view kComponentName = u"Sentivar";
    static constexpr std::array<PropertyDescriptor, 4> kProperties{{
        {VersionString, u"VersionString", PT_CaseSensitiveString},
        {VersionMajor, u"VersionMajor", PT_Integer},
        {VersionMinor, u"VersionMinor", PT_Integer},
        {BuildNumber, u"BuildNumber", PT_Integer},
    }};

    SentivarProvider();
    SentivarProvider(const SentivarProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;

    bool bind(IConditionEvaluationCtx& context) override;

    // The server's version numbers and its version text "major.minor.build.0".
    static std::int64_t versionMajor() noexcept;
    static std::int64_t versionMinor() noexcept;
    static std::int64_t buildNumber() noexcept;
    static std::u16string_view versionText();

private:
    std::u16string_view m_version;  // the process-wide version text
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createSentivarProvider();

}  // namespace rules
