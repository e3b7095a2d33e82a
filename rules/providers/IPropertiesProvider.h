#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rules/model/EOperationType.h"
#include "rules/providers/IPropertiesProviderBase.h"

namespace rules
{

class IConditionEvaluationCtx;
class IRulesPropertiesProvidersSQLTranslator;
class ISqlTranslationContext;

// Serves one rule component (for example "ProcessInfo", "Network", "DnsInfo"): its property names
// and types, the conversion of rule values, the values of the event under evaluation and, for some
// components, the SQL location of its properties. Each rule evaluator owns its own copies (clone),
// so a provider serves one evaluation at a time and takes no lock.
class IPropertiesProvider : public IPropertiesProviderCombine<0, 1, 2, 3, 4, 5, 6, 7, 15, 8, 9, 10, 11, 12, 13, 14>
{
public:
    ~IPropertiesProvider() override = default;

    // A new provider of the same class with the same state.
    virtual std::unique_ptr<IPropertiesProvider> clone() const = 0;
    // The provider's SQL translator bound to the context, or none. The default refuses: the
    // component has no SQL form.
    virtual std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const;
    // Sets the index of the property with that name, compared without regard to case.
    virtual bool findProperty(std::u16string_view name, unsigned& propertyIndex) const = 0;
    // The property's type for the rule's target platform (0 Windows, 1 OSX, 2 Linux, 3 Any); 0 for an
    // index out of range.
    virtual EPropertyType propertyType(unsigned propertyIndex, std::uint32_t platform) const = 0;
    // The property's name (static text); null for an index out of range.
    virtual const char16_t* propertyName(unsigned propertyIndex) const = 0;
    virtual unsigned propertyCount() const = 0;
    // Whether the property keeps its value for all events of a process, so that a comparison of it
    // may be cached for the rest of the process.
    virtual bool isPropertyCacheable(unsigned propertyIndex) const;
    // Whether the rule editor of syntax version 2 lists the property / the component.
    virtual bool isPropertyOffered(unsigned propertyIndex) const;
    virtual bool isOffered() const;
    // The component value rule documents write (static text).
    virtual std::u16string_view componentName() const = 0;
    // The operation types inside which conditions on this component may stand; empty: anywhere.
    virtual std::span<const EOperationType> allowedOperationTypes() const = 0;
    // Bit n set: a rule using the property may not have action n.
    virtual std::uint32_t conflictingActions(unsigned propertyIndex) const;
    // Attaches the provider to its component's object in the context's current event; true when
    // there is one.
    virtual bool bind(IConditionEvaluationCtx& context) = 0;
    // Forgets what bind captured.
    virtual void reset();

    // The last bind answer, written by comparisons and the explaining context, never by the
    // provider itself; read by a comparison that shows the current value. Copied with the provider.
    bool bound = false;
};

}  // namespace rules
