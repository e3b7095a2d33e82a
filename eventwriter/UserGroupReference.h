#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

// One row of the user-group table for the life of a writer worker. The save steps read the id.
class UserGroupReference
{
public:
    virtual ~UserGroupReference() = default;
    virtual void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) = 0;
    virtual void forgetId() = 0;

    std::int32_t id = -1;

    // The computer a group belongs to: none (-1) for SID-name-use 3, else the worker's computer.
    static std::int32_t computerIdFor(std::int32_t sidNameUse, std::int32_t computerId) noexcept;
    // The database's part of the worker's group lookup: the stored group, else a new reference.
    static std::shared_ptr<UserGroupReference> find(dbc::Connection& connection,
                                                    const dbc::ISqlStatementsHandler& statements,
                                                    std::int32_t computerId, std::u16string_view sid,
                                                    std::u16string_view groupName, std::int32_t sidNameUse);
    // The stored group's id under (computer id, SID), if any; an empty SID is looked up as NULL.
    static std::optional<std::int32_t> selectId(dbc::Connection& connection,
                                                const dbc::ISqlStatementsHandler& statements, std::int32_t computerId,
                                                std::u16string_view sid);

protected:
    UserGroupReference() = default;
    explicit UserGroupReference(std::int32_t initialId) : id(initialId) {}
};

// The process-wide reference of rows without a group: id -1, never saved.
const std::shared_ptr<UserGroupReference>& nullUserGroupReference();

}  // namespace eventwriter
