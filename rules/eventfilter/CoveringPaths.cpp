#include "rules/eventfilter/CoveringPaths.h"

#include "rules/eventfilter/PathNode.h"

#include <algorithm>

namespace rules::event_filter
{
namespace
{

std::size_t backslashes(const std::u16string& path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), u'\\'));
}

}  // namespace

std::uint64_t selectCoveringPaths(const PathNode& node, const std::u16string& path, std::size_t depth,
                                  std::uint64_t total, const GeneratorParameters& parameters,
                                  std::vector<std::u16string>& out)
{
    const float totalHits = static_cast<float>(total);
    const float minHits = totalHits * parameters.minShare;
    if (static_cast<float>(node.hits) < minHits)
        return 0;

    std::vector<std::u16string> candidates;
    for (std::u16string& name : node.sortedChildNames())
    {
        if (static_cast<float>(node.findChild(name)->hits) >= totalHits * parameters.childMinShare)
            candidates.push_back(std::move(name));
    }
    const std::size_t k = candidates.size();

    std::vector<std::u16string> selected;
    std::uint64_t covered = 0;
    std::size_t productive = 0;
    for (const std::u16string& name : candidates)
    {
        const PathNode& child = *node.findChild(name);
        if (static_cast<float>(child.hits) < minHits)
            break;
        const std::u16string childPath = depth == 0 ? name : path + u'\\' + name;
        const std::uint64_t result = selectCoveringPaths(child, childPath, depth + 1, total, parameters, selected);
        covered += result;
        if (result != 0)
            ++productive;
    }

    float meanExtraDepth = 0.0F;
    if (!selected.empty())
    {
        const auto own = static_cast<float>(backslashes(path));
        float sum = 0.0F;
        for (const std::u16string& entry : selected)
            sum += static_cast<float>(backslashes(entry)) - own;
        meanExtraDepth = sum / static_cast<float>(selected.size());
    }

    const auto useSelected = [&] {
        out.insert(out.end(), selected.begin(), selected.end());
        return covered;
    };
    const auto useOwn = [&] {
        out.push_back(path);
        return node.hits;
    };
    if (k == 1)
        return useSelected();
    if (meanExtraDepth<parameters.maxMeanExtraDepth&& static_cast<float>(productive)> std::min(
            static_cast<float>(k) * parameters.childShareFactor, 1.0F))
        return useOwn();
    if (static_cast<float>(covered) > static_cast<float>(node.hits) * parameters.coverShare)
        return useSelected();
    return useOwn();
}

std::vector<std::u16string> selectCoveringPaths(const PathNode& root, const GeneratorParameters& parameters)
{
    std::vector<std::u16string> paths;
    selectCoveringPaths(root, std::u16string(), 0, root.hits, parameters, paths);
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::u16string& p) { return p.empty(); }),
                paths.end());
    return paths;
}

}  // namespace rules::event_filter
