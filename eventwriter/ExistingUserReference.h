#pragma once

#include <string>

#include "eventwriter/UserReference.h"

namespace eventwriter
{

// A stored process owner; it collects the newest names the batch's events carry and writes them when
// they differ from the stored ones.
class ExistingUserReference : public UserReference
{
public:
    ExistingUserReference(std::int32_t id, std::u16string storedName, std::u16string storedPrincipalName);

    // Runs UPDATE_PO_NAME_AND_UPN when a non-empty new name or principal name differs from the stored
    // one; nothing for the null user (id -1).
    void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) override;
    void forgetId() override {}
    bool needsSave() const override
    {
        return id != -1 && ((!m_newName.empty() && m_newName != m_storedName) ||
                            (!m_newPrincipalName.empty() && m_newPrincipalName != m_storedPrincipalName));
    }
    // The shared null owner (id -1) is used by every writer thread at once and never changes.
    void setName(std::u16string_view name) override
    {
        if (id != -1)
            m_newName = name;
    }
    void setPrincipalName(std::u16string_view principalName) override
    {
        if (id != -1)
            m_newPrincipalName = principalName;
    }

    const std::u16string& storedName() const noexcept { return m_storedName; }
    const std::u16string& storedPrincipalName() const noexcept { return m_storedPrincipalName; }

private:
    std::u16string m_storedName;
    std::u16string m_newName;
    std::u16string m_storedPrincipalName;
    std::u16string m_newPrincipalName;
};

}  // namespace eventwriter
