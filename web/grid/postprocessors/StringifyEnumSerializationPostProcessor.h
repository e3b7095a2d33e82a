#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/serialization/ISerializationPostProcessor.h"
#include "web/grid/postprocessors/IParamsSource.h"

namespace serialization_pp
{

// Replaces numeric codes by their names ("enumTransformations": column name to code table). The
// columns are found once, on the header pass, by their exact names.
class StringifyEnumSerializationPostProcessor : public ISerializationPostProcessor
{
public:
    explicit StringifyEnumSerializationPostProcessor(const IParamsSource& parameters);

    bool process(std::vector<SerializedItem>& items) override;

private:
    std::unordered_map<std::string, std::string> m_transformations;
    // Item position and code table name.
    std::vector<std::pair<std::size_t, std::string>> m_positions;
};

}  // namespace serialization_pp
