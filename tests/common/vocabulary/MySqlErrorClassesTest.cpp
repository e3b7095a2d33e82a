#include "common/vocabulary/database/MySqlErrorClasses.h"

#include <gtest/gtest.h>

namespace
{

using namespace dbc::my_sql;

TEST(MySqlErrorClassesTest, Classes)
{
    struct Case
    {
        int error;
        bool lost;
        bool lostOrDenied;
        bool denied;
        bool outOfSpace;
    };
    const Case cases[] = {
        // Connection lost.
        {2002, true, true, false, false},
        {2003, true, true, false, false},
        {2006, true, true, false, false},
        {2013, true, true, false, false},
        {1040, true, true, false, false},
        {1053, true, true, false, false},
        {2005, true, true, false, false},
        {2000, true, true, false, false},
        {2012, true, true, false, false},
        {2026, true, true, false, false},
        {4031, true, true, false, false},
        // A cluster node outside the primary component, a session the server ended.
        {1047, true, true, false, false},
        {1927, true, true, false, false},
        // Access denied: a lost connection only when the caller counts it.
        {1862, false, true, true, false},
        {1044, false, true, true, false},
        {1045, false, true, true, false},
        // Out of space.
        {1021, false, false, false, true},
        {1114, false, false, false, true},
        {3675, false, false, false, true},
        // None.
        {4032, false, false, false, false},
        {1863, false, false, false, false},
        {3676, false, false, false, false},
        {2001, false, false, false, false},
        {0, false, false, false, false},
        {-1, false, false, false, false},
        {100000, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(isConnectionLostError(c.error, false), c.lost);
        EXPECT_EQ(isConnectionLostError(c.error, true), c.lostOrDenied);
        EXPECT_EQ(isAccessDeniedError(c.error), c.denied);
        EXPECT_EQ(isOutOfSpaceError(c.error), c.outOfSpace);
    }
}

}  // namespace
