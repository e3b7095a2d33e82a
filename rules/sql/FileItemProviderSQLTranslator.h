#pragma once

#include <string>
#include <vector>

#include "rules/providers/FileItemProvider.h"
#include "rules/sql/FileItemProviderBaseSQLTranslator.h"

namespace rules
{

// "FileItem" in SQL: in an operation, the file row of the event (or, for a code injection and a WMI
// execution, the image of the target process); in a process scope, the image of the event's process
// or of its parent. "isSelf" has no SQL form.
class FileItemProviderSQLTranslator final : public FileItemProviderBaseSQLTranslator<FileItemProvider>
{
public:
    using FileItemProviderBaseSQLTranslator<FileItemProvider>::FileItemProviderBaseSQLTranslator;

protected:
    std::vector<std::string> joinStep(unsigned propertyIndex, EOperationType operation) override;

private:
    void addProcessImageJoins(unsigned propertyIndex, std::vector<std::string>& joins);
};

}  // namespace rules
