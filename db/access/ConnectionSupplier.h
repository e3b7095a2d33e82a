#pragma once

#include <functional>
#include <memory>

namespace dbc
{
class Connection;
}  // namespace dbc

namespace da
{

class IDataAccessFactory;

// The calling thread's connection, for a class that runs statements of its own on it (temporary tables,
// transactions, translated rules) besides the areas' operations, which run on that same connection.
using ConnectionSupplier = std::function<std::shared_ptr<dbc::Connection>()>;

// The connection the factory's objects run on, opened with their default attempts; the factory outlives the
// supplier.
ConnectionSupplier supplyConnection(IDataAccessFactory& factory);

}  // namespace da
