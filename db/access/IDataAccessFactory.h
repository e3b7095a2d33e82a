#pragma once

#include "db/access/DataAreas.h"

namespace da
{

// Makes the data areas of one use on a new core; attempts is the most tries each of their database calls
// gets, the first one included.
class IDataAccessFactory
{
public:
    virtual ~IDataAccessFactory() = default;
    virtual DataAreas create(int attempts) = 0;
    virtual DataAreas create() { return create(10); }
};

}  // namespace da
