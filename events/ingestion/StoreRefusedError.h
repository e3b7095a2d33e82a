#pragma once

#include <stdexcept>

namespace events
{

// The event store refused a cycle's rows for a reason that trying again does not change (a statement the
// database rejects, data it will not take). The cycle's bundles are kept aside, not archived: an operator
// can put them back once the cause is mended. Its text is the database's error, never the bundle's content.
class StoreRefusedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

}  // namespace events
