#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "rules/providers/ModuleProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"

namespace rules
{

// Where the "Module" properties of stored events are: the module row (modules) of the event's
// process, of the parent process, of the target process or of the event's additional module, and
// the per-computer statistics (modules_statistics) for the file origin. Mach-O modules keep their
// signature id, user id and protected flag in the columns of the PE company name, file description
// and emulation status, told apart by the type flags. The join request chooses the alias that the
// following condition request reads, so the joins of a condition are asked for first.
template <class Tags, std::size_t N>
class ModuleProviderSQLTranslator final : public ModuleProvider<Tags, N>, public IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit ModuleProviderSQLTranslator(const ISqlTranslationContext* context);

    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex, EOperationType operation) override;
    std::string getPropertyConditionStatement(unsigned propertyIndex, const SqlComparatorCallback& comparator,
                                              EOperationType operation) override;

private:
    std::vector<std::string> processJoin(unsigned propertyIndex);
    std::vector<std::string> operationJoin(unsigned propertyIndex, EOperationType operation);

    const ISqlTranslationContext* m_context;
    std::string m_alias = "event";
};

extern template class ModuleProviderSQLTranslator<SentivarModuleTags, 30>;
extern template class ModuleProviderSQLTranslator<SentivarModuleTags, 31>;

}  // namespace rules
