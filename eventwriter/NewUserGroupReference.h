#pragma once

#include <string>

#include "eventwriter/UserGroupReference.h"

namespace eventwriter
{

// A user group first seen in this batch. Two writers inserting the same group meet on the table's
// unique key: the second insert affects no row and selects the first's id.
class NewUserGroupReference : public UserGroupReference
{
public:
    NewUserGroupReference(std::int32_t computerId, std::u16string sid, std::int32_t sidNameUse,
                          std::u16string groupName);

    void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) override;
    void forgetId() override { id = -1; }

    std::int32_t computerId() const noexcept { return m_computerId; }
    const std::u16string& sid() const noexcept { return m_sid; }
    const std::u16string& groupName() const noexcept { return m_groupName; }

private:
    std::int32_t m_computerId;
    std::u16string m_sid;
    std::int32_t m_sidNameUse;
    std::u16string m_groupName;
};

}  // namespace eventwriter
