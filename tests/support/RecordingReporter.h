#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"

namespace vqtest
{

// A sink that keeps every line it is given, for assertions on what was logged.
class RecordingReporter : public IReporting
{
public:
    explicit RecordingReporter(int level = 0) : IReporting(level) {}

    void report(int level, const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(level, text);
    }

    std::vector<std::pair<int, std::string>> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // True when some line contains the fragment.
    bool contains(const std::string& fragment) const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [level, text] : m_lines)
            if (text.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};

}  // namespace vqtest
