#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "tasks/background/IBackgroundTaskFactory.h"
#include "tasks/search/SearchServices.h"
#include "tasks/search/SearchTask.h"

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
    SearchTaskFactory(SearchTask::Data data, const dbc::ISqlStatementsHandler& statements)
        : m_data(std::move(data)), m_statements(statements)
    {
    }
    // With the services the advanced searches evaluate their rules with.
    SearchTaskFactory(SearchTask::Data data, const dbc::ISqlStatementsHandler& statements, SearchServices services)
        : m_data(std::move(data)), m_statements(statements), m_services(services)
    {
    }

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    SearchTask::Data m_data;
    const dbc::ISqlStatementsHandler& m_statements;
    std::optional<SearchServices> m_services;
};

}  // namespace tasks
