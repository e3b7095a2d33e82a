#pragma once

#include <string>
#include <vector>

#include "common/serialization/ISerializationPostProcessor.h"
#include "web/grid/postprocessors/IParamsSource.h"
#include "web/grid/postprocessors/PostProcessorSupport.h"

namespace serialization_pp
{

// Appends a note to audit entries: for a remediation or a task state change the name of the action or
// state that the value column holds, an empty cell for any other entry.
class AuditNotesSerializationPostProcessor : public ISerializationPostProcessor
{
public:
    explicit AuditNotesSerializationPostProcessor(const IParamsSource& parameters);

    bool process(std::vector<SerializedItem>& items) override;

private:
    std::string m_contextSource;
    std::string m_valueSource;
    std::string m_columnName;
    CachedPosition m_contextPosition;
    CachedPosition m_valuePosition;
};

}  // namespace serialization_pp
