#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tasks/search/SearchStep.h"

namespace tasks
{

// A step that looks for a path split into its parts: an optional location prefix (such as "%SYSTEM%\"),
// the directory and an optional file name, each a LIKE pattern.
class JoinedPathSearchStep : public SearchStep
{
public:
    JoinedPathSearchStep(SearchStepRecord record, const utils::ITimeSource& time, std::optional<std::string> mountPoint,
                         std::string directory, std::optional<std::string> file)
        : SearchStep(std::move(record), time),
          m_mountPoint(std::move(mountPoint)),
          m_directory(std::move(directory)),
          m_file(std::move(file))
    {
    }

    void search(std::int64_t from, std::int64_t to, da::IEventSearchData& data, const da::SearchTaskInfo& record,
                std::int64_t allowance) override;

    const std::optional<std::string>& mountPoint() const { return m_mountPoint; }
    const std::string& directory() const { return m_directory; }
    const std::optional<std::string>& file() const { return m_file; }

private:
    std::optional<std::string> m_mountPoint;
    std::string m_directory;
    std::optional<std::string> m_file;
};

}  // namespace tasks
