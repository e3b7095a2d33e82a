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

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace tasks
{

// Makes the search tasks (type 2) of the users' background task manager.
class SearchTaskFactory : public IBackgroundTaskFactory
{
public:
    // time dates the searches and measures their slices.
    SearchTaskFactory(SearchTask::Data data, const dbc::ISqlStatementsHandler& statements,
                      const utils::ITimeSource& time)
        : m_data(std::move(data)), m_statements(statements), m_time(time)
    {
    }
    // With the services the advanced searches evaluate their rules with.
    SearchTaskFactory(SearchTask::Data data, const dbc::ISqlStatementsHandler& statements,
                      const utils::ITimeSource& time, SearchServices services)
        : m_data(std::move(data)), m_statements(statements), m_time(time), m_services(services)
    {
    }

    std::unique_ptr<utils::IBackgroundTask> create(int id, bool restart, IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration) override;

private:
    SearchTask::Data m_data;
    const dbc::ISqlStatementsHandler& m_statements;
    const utils::ITimeSource& m_time;
    std::optional<SearchServices> m_services;
};

}  // namespace tasks
