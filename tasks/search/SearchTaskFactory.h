#pragma once

#include <memory>
#include <optional>

#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/search/SearchServices.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace tasks
{

// Makes the search tasks (type 2) of the users' background task manager.
class SearchTaskFactory : public IBackgroundTaskFactory
{
public:
    explicit SearchTaskFactory(const dbc::ISqlStatementsHandler& statements) : m_statements(statements) {}
    // With the services the advanced searches evaluate their rules with.
    SearchTaskFactory(const dbc::ISqlStatementsHandler& statements, SearchServices services)
        : m_statements(statements), m_services(services)
    {
    }

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, da::IDataAccessFactory& dataAccessFactory,
                                                   IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    const dbc::ISqlStatementsHandler& m_statements;
    std::optional<SearchServices> m_services;
};

}  // namespace tasks
