#pragma once

#include <memory>

#include "tasks/background/IBackgroundTaskFactory.h"

class ISqlStatementsHandler;

namespace tasks
{

// Makes the search tasks (type 2) of the users' background task manager.
class SearchTaskFactory : public IBackgroundTaskFactory
{
public:
    explicit SearchTaskFactory(const ISqlStatementsHandler& statements) : m_statements(statements) {}

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, da::IDataAccessFactory& dataAccessFactory,
                                                   IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    const ISqlStatementsHandler& m_statements;
};

}  // namespace tasks
