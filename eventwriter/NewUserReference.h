#pragma once

#include <string>

#include "eventwriter/UserReference.h"

namespace eventwriter
{

// A process owner first seen in this batch, inserted by the save step that first needs its id.
class NewUserReference : public UserReference
{
public:
    NewUserReference(std::int32_t computerId, std::u16string sid, std::int32_t sidNameUse, std::u16string name,
                     std::u16string principalName, bool byName);

    // Inserts the owner while its id is unknown (ignoring the unique key of its account) and takes the
    // inserted id, or the id of the row another writer stored first.
    void save(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements) override;
    void forgetId() override { id = -1; }
    bool needsSave() const override { return id == -1; }
    // A name is replaced only by a non-empty one.
    void setName(std::u16string_view name) override;
    void setPrincipalName(std::u16string_view principalName) override;

    std::int32_t computerId() const noexcept { return m_computerId; }
    const std::u16string& sid() const noexcept { return m_sid; }
    const std::u16string& name() const noexcept { return m_name; }
    const std::u16string& principalName() const noexcept { return m_principalName; }
    bool byName() const noexcept { return m_byName; }

private:
    std::int32_t m_computerId;
    std::u16string m_sid;
    std::int32_t m_sidNameUse;
    std::u16string m_name;
    std::u16string m_principalName;
    bool m_byName;
};

}  // namespace eventwriter
