#pragma once

#include <string>

#include "db/LocalSQLException.h"

namespace dbc
{

// A connection whose session was lost while a transaction was open on it: what the transaction did went with the
// session, so the connection is not given a new one under the transaction's owner. A retry inside the transaction
// gives up on it at once (retrySqlCall); to the owner's retry it is a session ended with nothing of the
// transaction kept, and the owner runs the whole transaction again at once.
class TransactionLostException : public LocalSQLException
{
public:
    explicit TransactionLostException(const std::string& cause);

    bool isSessionEnded() const override { return true; }
};

}  // namespace dbc
