#pragma once

#include <string>
#include <vector>

#include "common/serialization/ISerializationPostProcessor.h"
#include "web/grid/postprocessors/IParamsSource.h"

namespace serialization_pp
{

// Appends a column holding a link made from a template whose {column} and {column:json} tokens take the
// row's cells, each cell percent-encoded on its own.
class DetailLinkSerializationPostProcessor : public ISerializationPostProcessor
{
public:
    explicit DetailLinkSerializationPostProcessor(const IParamsSource& parameters);

    bool process(std::vector<SerializedItem>& items) override;

private:
    std::string m_columnName;
    std::string m_urlTemplate;
};

}  // namespace serialization_pp
