#pragma once

#include <memory>
#include <string_view>

#include "rules/providers/ProcessInfoProviderBase.h"
#include "rules/visitors/GetEvaluatedOnProcessVisitor.h"

namespace rules
{

// The component "ProcessInfo": the process the context examines, that is the operation's process, a
// selected process, its parent or an ancestor. The only process component with an SQL form.
class ProcessInfoProvider : public ProcessInfoProviderBase<ProcessInfoProvider, GetEvaluatedOnProcessVisitor>
{
public:
    static constexpr std::u16string_view kComponentName = u"ProcessInfo";

    ProcessInfoProvider() = default;
    ProcessInfoProvider(const ProcessInfoProvider&) = default;

    // Refuses conditions on an operation: stored events keep the process only by its row.
    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createProcessInfoProvider();

}  // namespace rules
