#include "db/access/ConnectionSupplier.h"

#include "db/access/DataAccessCore.h"
#include "db/access/IDataAccessFactory.h"

namespace da
{

ConnectionSupplier supplyConnection(IDataAccessFactory& factory)
{
    return [&factory] { return factory.create().core().getConnection(); };
}

}  // namespace da
