#pragma once

#include <vector>

namespace web
{

// Told when the console changes tags that agents use: executables' tags travel with the rule-evaluation
// data, computers' tags with the computer information. What reaches the agents lives above the web
// library; the application connects it.
class ITagsChangeNotice
{
public:
    virtual ~ITagsChangeNotice() = default;

    virtual void executableTagsChanged() = 0;
    // The computers (node ids) whose tags were changed.
    virtual void computerTagsChanged(const std::vector<int>& computerIds) = 0;
};

}  // namespace web
