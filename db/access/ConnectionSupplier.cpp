#include "db/access/ConnectionSupplier.h"

#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"

namespace da
{

ConnectionSupplier supplyConnection(IDataAccessFactory& factory)
{
    return [&factory] { return factory.create()->getConnection(); };
}

}  // namespace da
