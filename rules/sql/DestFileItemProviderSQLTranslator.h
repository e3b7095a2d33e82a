#pragma once

#include <string>
#include <vector>

#include "rules/providers/DestFileItemProvider.h"
#include "rules/sql/FileItemProviderBaseSQLTranslator.h"

namespace rules
{

// "DestFileItem" in SQL: the new name that the rename row of a "RenameFile" event keeps.
class DestFileItemProviderSQLTranslator final : public FileItemProviderBaseSQLTranslator<DestFileItemProvider>
{
public:
    using FileItemProviderBaseSQLTranslator<DestFileItemProvider>::FileItemProviderBaseSQLTranslator;

protected:
    std::vector<std::string> joinStep(unsigned propertyIndex, EOperationType operation) override;
};

}  // namespace rules
