#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace events
{
struct UserInfo;
}  // namespace events

namespace dbc
{
class Connection;
}

namespace eventwriter
{

// One row of the process-owner table for the life of a writer worker. The save steps read the id.
class UserReference
{
public:
    // How the worker keys a user: by name for an account without SID and with SID-name-use 0, else
    // by SID; accounts with SID-name-use 3 belong to no computer (computer id -1).
    struct Key
    {
        std::int32_t computerId = -1;
        bool byName = false;
        std::u16string text;
    };

    virtual ~UserReference() = default;
    virtual void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) = 0;
    virtual void forgetId() = 0;
    // Whether `save` would write anything now; a caller with nothing to save need not take a connection.
    virtual bool needsSave() const = 0;
    virtual void setName(std::u16string_view name) = 0;
    virtual void setPrincipalName(std::u16string_view principalName) = 0;

    std::int32_t id = -1;

    static Key keyFor(const events::UserInfo& user, std::int32_t computerId);
    // The database's part of the worker's user lookup: the stored owner under the key, else a new
    // reference with the event's values (created is then set). Writes nothing.
    static std::shared_ptr<UserReference> find(dbc::Connection& connection,
                                               const dbc::ISqlStatementsHandler& statements, const Key& key,
                                               const events::UserInfo& user, bool* created = nullptr);

protected:
    UserReference() = default;
    explicit UserReference(std::int32_t initialId) : id(initialId) {}
};

// The process-wide reference of rows without a user: id -1, never saved.
const std::shared_ptr<UserReference>& nullUserReference();

}  // namespace eventwriter
