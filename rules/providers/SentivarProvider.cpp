/*
 * Answers rules with the version of the running build. The three numbers are cut out of the
 * product version text at compile time, and the version string is put together from them once, at
 * run time. Nothing depends on the event, so the getters need no earlier bind and never report a
 * missing value for their own properties.
 */
#include "rules/providers/SentivarProvider.h"

#include <fmt/format.h>

#include <string>

#include "common/utils/ProductIdentity.h"
#include "common/utils/TextConversion.h"

namespace rules
{
namespace
{

// The decimal number that starts the `part`-th dot-separated field of the build version.
constexpr std::int64_t sentivarVersionPart(std::string_view version, unsigned part)
{
    // For "12.3.456" and part 2, the position moves past the dots to 3 and then 5, and 456 is
    // read. Reading stops at the first character that is no digit, so "7-beta" gives 7; a missing
    // field or one without leading digits gives 0.
    std::size_t position = 0;
    for (unsigned skipped = 0; skipped < part; ++skipped)
    {
        position = version.find('.', position);
        if (position == std::string_view::npos)
            return 0;
        ++position;
    }
    std::int64_t value = 0;
    while (position < version.size() && version[position] >= '0' && version[position] <= '9')
        value = value * 10 + (version[position++] - '0');
    return value;
}

// As constants these are computed by the compiler, so a field too large for 64 bits stops the
// build instead of overflowing at run time.
constexpr std::int64_t kSentivarMajor = sentivarVersionPart(utils::kProductFullVersion, 0);
constexpr std::int64_t kSentivarMinor = sentivarVersionPart(utils::kProductFullVersion, 1);
constexpr std::int64_t kSentivarBuild = sentivarVersionPart(utils::kProductFullVersion, 2);

}  // namespace

SentivarProvider::SentivarProvider() : m_version(versionText()) {}

std::int64_t SentivarProvider::versionMajor() noexcept
{
    return kSentivarMajor;
}

std::int64_t SentivarProvider::versionMinor() noexcept
{
    return kSentivarMinor;
}

std::int64_t SentivarProvider::buildNumber() noexcept
{
    return kSentivarBuild;
}

std::u16string_view SentivarProvider::versionText()
{
    // One text for the whole process, made on first use; every provider and clone points at it.
    static const std::u16string text =
        utils::toWide(fmt::format("{}.{}.{}.0", kSentivarMajor, kSentivarMinor, kSentivarBuild));
    return text;
}

bool SentivarProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view)
{
    if (propertyIndex != VersionString)
        return false;
    view->value = m_version;
    return true;
}

bool SentivarProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    switch (propertyIndex)
    {
    case VersionMajor:
        view->value = kSentivarMajor;
        return true;
    case VersionMinor:
        view->value = kSentivarMinor;
        return true;
    case BuildNumber:
        view->value = kSentivarBuild;
        return true;
    default:
        return false;
    }
}

bool SentivarProvider::bind(IConditionEvaluationCtx& context)
{
    (void)context;
    return true;
}

std::unique_ptr<IPropertiesProvider> createSentivarProvider()
{
    return std::make_unique<SentivarProvider>();
}

}  // namespace rules
