#pragma once

#include "eventwriter/UserGroupReference.h"

namespace eventwriter
{

// A user group the database has already.
class ExistingUserGroupReference : public UserGroupReference
{
public:
    explicit ExistingUserGroupReference(std::int32_t id) : UserGroupReference(id) {}

    void save(dbc::Connection&, const dbc::ISqlStatementsHandler&) override {}
    void forgetId() override {}
};

}  // namespace eventwriter
