#pragma once

#include <memory>

namespace da
{

class IDataAccess;

// Makes data-access objects; attempts is the most tries each of the object's database calls gets,
// the first one included.
class IDataAccessFactory
{
public:
    virtual ~IDataAccessFactory() = default;
    virtual std::shared_ptr<IDataAccess> create(int attempts) = 0;
    virtual std::shared_ptr<IDataAccess> create() { return create(10); }
};

}  // namespace da
