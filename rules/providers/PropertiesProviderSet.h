#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/conditions/ICondition.h"
#include "rules/providers/CaseInsensitiveLess.h"

namespace rules
{

class IPropertiesProvider;

// Makes the prototype provider of one rule component, unbound and value-initialised.
using PropertiesProviderFactory = std::function<std::unique_ptr<IPropertiesProvider>()>;

// The providers of one rule engine or of one evaluator, one per component, kept by component name
// compared without regard to case. The engine holds the prototypes, which are never bound; each
// evaluator works on a clone of the whole set, so no two evaluators share a provider and none needs
// a lock. Not thread-safe: a set is read by one thread at a time or only read.
class PropertiesProviderSet
{
public:
    PropertiesProviderSet() = default;
    PropertiesProviderSet(PropertiesProviderSet&&) noexcept = default;
    PropertiesProviderSet& operator=(PropertiesProviderSet&&) noexcept = default;
    PropertiesProviderSet(const PropertiesProviderSet&) = delete;
    PropertiesProviderSet& operator=(const PropertiesProviderSet&) = delete;
    ~PropertiesProviderSet();

    // A set of one prototype per factory. A factory that makes nothing, or a component whose name
    // (ignoring case) is already taken, is left out and its name (empty for nothing) is appended to
    // `rejected`; the first provider of a name stays.
    static PropertiesProviderSet fromFactories(std::span<const PropertiesProviderFactory> factories,
                                               std::vector<std::u16string>& rejected);

    // Takes the provider under its component name; false (and the provider is destroyed) when it is
    // null or the name is taken already.
    bool add(std::unique_ptr<IPropertiesProvider> provider);

    // The provider of the component, names compared without regard to case; null when none.
    IPropertiesProvider* find(std::u16string_view componentName) const;

    std::size_t size() const noexcept { return m_providers.size(); }
    bool empty() const noexcept { return m_providers.empty(); }

    // Every provider, in case-insensitive order of the component names.
    void forEach(const std::function<void(IPropertiesProvider&)>& visit) const;

    // A new set of clones of every provider, captured state included.
    PropertiesProviderSet clone() const;

    // Forgets every provider's last bind and captured values; the evaluator calls it after each
    // event.
    void resetAll();

    // The distinct providers the conditions read, in the order of their first use. Nothing else reaches
    // an evaluator's providers, so resetting these after an event does what resetAll does.
    static std::vector<IPropertiesProvider*> providersReadBy(const ConditionTable& conditions);

    // Forgets the last bind and captured values of each provider.
    static void resetEach(std::span<IPropertiesProvider* const> providers);

    // Clones the conditions position by position; a comparison is rebuilt over this set's provider
    // of its component, found by name, so that a table cloned for an evaluator reads only the
    // evaluator's own providers. False, with `out` left empty, when a comparison's component is
    // missing from this set (it would otherwise keep reading a provider it does not own).
    bool cloneConditions(const ConditionTable& source, ConditionTable& out) const;

private:
    std::map<std::u16string, std::unique_ptr<IPropertiesProvider>, CaseInsensitiveLess> m_providers;
};

}  // namespace rules
