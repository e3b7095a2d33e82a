#pragma once

#include <optional>
#include <string>

#include "rules/model/EOperationType.h"

namespace rules
{

class ISqlTranslationContext;

// Where a stored event keeps the module a reputation or safe-flag condition is evaluated on: the
// executable of the examined process, or in the operation part of a rule the module the operation
// names (the loaded, dropped or driver module, or the target process's executable).
struct EvaluatedModuleSqlSource
{
    // The word the aliases of the module's tables are made of ("event", "parent_event",
    // "event_additional_module", "event_target").
    std::string aliasWord;
    // The SQL expression of the module's id.
    std::string moduleColumn;
    // The join that makes the expression readable, when the statement needs one of its own.
    std::optional<std::string> join;

    // By the context's condition scope and, in the operation scope, by the rule part's operation.
    static EvaluatedModuleSqlSource choose(const ISqlTranslationContext& context, EOperationType operation);
};

}  // namespace rules
