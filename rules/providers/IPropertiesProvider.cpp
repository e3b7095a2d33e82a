/*
 * Gives the answers a provider inherits when it overrides nothing: no SQL form, properties
 * cacheable and offered, no conflicting actions, nothing to forget on reset.
 */
#include "rules/providers/IPropertiesProvider.h"

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
IPropertiesProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    (void)context;
    // componentName() is virtual, so the message names the concrete component.
    throw UnsupportedRuleSyntax(
        fmt::format("Translator for provider {} is not implemented!", utils::toUtf8(componentName())));
}

bool IPropertiesProvider::isPropertyCacheable(unsigned propertyIndex) const
{
    (void)propertyIndex;
    // A component whose property can change between events of one process must override this, or a
    // cached comparison would go stale.
    return true;
}

bool IPropertiesProvider::isPropertyOffered(unsigned propertyIndex) const
{
    (void)propertyIndex;
    return true;
}

bool IPropertiesProvider::isOffered() const
{
    return true;
}

std::uint32_t IPropertiesProvider::conflictingActions(unsigned propertyIndex) const
{
    (void)propertyIndex;
    return 0;
}

void IPropertiesProvider::reset() {}

}  // namespace rules
