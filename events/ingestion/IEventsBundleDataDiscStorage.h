#pragma once

#include <string_view>

#include "events/ingestion/IEventsBundleDataStorage.h"

namespace events
{

// A store kept in directories: it can also drop the directories that entries have left.
class IEventsBundleDataDiscStorage : public IEventsBundleDataStorage
{
public:
    virtual void removeEmptyDirectories(std::string_view tag) = 0;
};

}  // namespace events
