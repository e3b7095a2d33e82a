#pragma once

#include <vector>

#include "common/serialization/ISerializationPostProcessor.h"
#include "web/grid/postprocessors/PostProcessorSupport.h"

namespace serialization_pp
{

// Writes the rule actions of the bit mask in the "effectiveActions" column as their names.
class EffectiveActionsPostProcessor : public ISerializationPostProcessor
{
public:
    bool process(std::vector<SerializedItem>& items) override;

private:
    CachedPosition m_position;
};

}  // namespace serialization_pp
