#pragma once

#include <memory_resource>

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace events
{
class ProcessInfoBuilder;
}

namespace da
{

// What the later stages of a reading pass work with: the reader's sink, connection, catalogue, arena
// and process builder, all on the reader's thread.
struct ReadingContext
{
    IReporting& reporting;
    dbc::Connection& connection;
    const dbc::ISqlStatementsHandler& statements;
    std::pmr::memory_resource& resource;
    events::ProcessInfoBuilder& processBuilder;
    int maxProcessDepth;
};

}  // namespace da
