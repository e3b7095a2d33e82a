#pragma once

#include <cstdint>

namespace dbc
{

// Told by the periodic database purge before it starts and after it has finished.
class DbPurgeListener
{
public:
    virtual ~DbPurgeListener() = default;
    virtual void onPurgeStart() = 0;
    virtual void onPurgeComplete(std::int32_t value) = 0;
};

}  // namespace dbc
