#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace dbc
{
class Connection;
}

namespace eventwriter
{

// One row of the module file-name table or of the module directory table, for the life of a writer
// worker: an existing reference carries the id read from the database, a new one the text it inserts
// when a save step writes it.
class PathTokenReference
{
public:
    virtual ~PathTokenReference() = default;
    virtual std::int32_t getId() const = 0;
    // Makes the id known (a new token is inserted, or found when another writer inserted it first).
    virtual void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) = 0;
    // Forgets an id that came from an insert whose transaction was rolled back.
    virtual void forgetId() = 0;

    // The database's part of the worker's token lookup: an existing reference when the table has the
    // name, else a new one (SqlWriterError when the name exceeds its column). Writes nothing.
    static std::shared_ptr<PathTokenReference> find(dbc::Connection& connection,
                                                    const dbc::ISqlStatementsHandler& statements,
                                                    std::u16string_view text, bool isFile);
};

}  // namespace eventwriter
