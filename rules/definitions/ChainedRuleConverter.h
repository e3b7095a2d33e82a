#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rules/definitions/IRuleConverter.h"

namespace rulez
{

// Runs its converters in the order added over the same document. The last converter that changed or
// refused the document decides the status; the last one that gave targets decides the targets.
class ChainedRuleConverter : public IRuleConverter
{
public:
    using Filter = std::function<bool(dbc::RuleConversionFlags)>;

    void add(std::unique_ptr<IRuleConverter> converter);
    bool empty() const noexcept { return m_converters.empty(); }

    RuleConversionResult convert(RuleDocument& document) override;
    // Runs only the converters whose flags the filter admits; no filter admits all.
    RuleConversionResult convertFiltered(RuleDocument& document, const Filter& filter);
    dbc::RuleConversionFlags flags() const override { return dbc::RuleConversion_None; }

private:
    std::vector<std::unique_ptr<IRuleConverter>> m_converters;
};

}  // namespace rulez
