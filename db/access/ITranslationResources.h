#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "db/access/RulesContentRecords.h"

namespace da
{

// Keeps the stored translation resources (texts that database rows refer to by id) in step with the
// texts they come from. The data access asks for a resource before it stores a row that refers to it;
// the rules library implements it and the application hands it to the data-access objects.
class ITranslationResources
{
public:
    using ResourceWriter = std::function<void(const std::vector<TranslationResource>&)>;

    virtual ~ITranslationResources() = default;

    // When the resource is not known yet, hands its texts in every language to the writer and then
    // remembers it; a writer that throws leaves it unknown, so the next call tries again.
    virtual void ensureResource(std::int64_t resourceId, const ResourceWriter& writer) = 0;
};

}  // namespace da
