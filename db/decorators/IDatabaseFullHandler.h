#pragma once

namespace dbc
{

// What the notifications decorator tells when the database or one of its tables is full. The
// application's notification handler implements it; it is called from any database thread and must
// not throw.
class IDatabaseFullHandler
{
public:
    virtual ~IDatabaseFullHandler() = default;
    virtual void onFullDatabase(bool tableFull) = 0;
};

}  // namespace dbc
