#include "db/manager/TransactionLostException.h"

namespace dbc
{

TransactionLostException::TransactionLostException(const std::string& cause)
    : LocalSQLException("The connection was lost inside an open transaction, and the transaction's work with it: " +
                            cause,
                        "HY000", 2013, true)
{
}

}  // namespace dbc
