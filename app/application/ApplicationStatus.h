#pragma once

namespace application
{

// The result of bringing the application up.
enum Application_Status : int
{
    Ok = 0,
    // A lost database connection ended the initialisation: the service answers with the stand-by server.
    DatabaseUnreachable = 1,
    // Another database failure, or a database preparation step that reported failure.
    DatabaseFailure = 2,
    Failure = 3,
};

}  // namespace application
