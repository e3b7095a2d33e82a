#include "rules/eventfilter/GeneratorStreamWriter.h"

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/TextEscaping.h"
#include "events/model/BaseEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/definitions/XmlCommentText.h"
#include "rules/engine/ClassifiedEvent.h"
#include "rules/eventfilter/PathsTreeBuilder.h"
#include "rules/model/EOperationType.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace rules::event_filter
{
namespace
{

struct TypeRow
{
    bool counted = false;
    const char* component = nullptr;
    const char* property = nullptr;
};

// Files and registry keys carry paths; the other operations a rule can name are counted without;
// HTTP requests and everything from WMI queries on only count toward all events.
TypeRow typeRow(std::size_t type) noexcept
{
    if (type <= 3)
        return {true, "FileItem", "FullPath"};
    if (type >= 6 && type <= 9)
        return {true, "RegistryItem", "Key"};
    if (type == 10 || type >= 27)
        return {};
    return {true, nullptr, nullptr};
}

std::string typeName(std::size_t type)
{
    return utils::toUtf8(operationTypeName(static_cast<EOperationType>(type)));
}

std::u16string_view parentPath(std::u16string_view path) noexcept
{
    const std::size_t separator = path.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? path : path.substr(0, separator);
}

double percent(std::uint64_t part, std::uint64_t whole) noexcept
{
    return static_cast<double>(part) * 100.0 / static_cast<double>(whole);
}

constexpr std::string_view kNoiseLine = "                                   noise ...\n";

// One line of a path report: its sign ("+" covered, "-" remaining), hits, the two shares and the path for a
// path of more than ten hits; the smaller ones in between are folded into one noise line per run.
template <typename PathText>
void writePathReportLine(std::ostream& out, const std::string& pad, std::string_view sign, std::uint64_t hits,
                         double share, double parentShare, const PathText& pathText, bool& previousSmall)
{
    if (hits > 10)
    {
        out << pad
            << fmt::format(" {} ; {: >6}; {: >8.2f}%; {: >8.2f}%; {}\n", sign, hits, share, parentShare,
                           xmlCommentText(pathText()));
        previousSmall = false;
    }
    else
    {
        if (!previousSmall)
            out << pad << kNoiseLine;
        previousSmall = true;
    }
}

}  // namespace

bool GeneratorStreamWriter::consume(events::BaseEvent& event)
{
    ClassifiedEvent classified;
    classified.classify(&event);
    const auto type = std::min<std::size_t>(static_cast<std::size_t>(classified.operationType()), kOperationTypes - 1);
    const TypeRow row = typeRow(type);
    if (row.counted)
    {
        Operation& operation = m_operations[type];
        ++operation.events;
        if (row.component != nullptr)
        {
            PathsTreeBuilder builder(operation.paths);
            event.accept(builder);
        }
        const std::u16string module =
            event.process ? std::u16string(event.process->imagePath.fileName()) : std::u16string();
        if (m_moduleName.empty())
            m_moduleName = module;
        else if (module != m_moduleName)
            m_reporting.log(Error,
                            "Filtering rule can be generated only for a single module. The rule is being generated "
                            "for '{}'. An event raised by '{}' found",
                            utils::toUtf8(m_moduleName), utils::toUtf8(module));
    }
    ++m_totalEvents;
    return true;
}

void GeneratorStreamWriter::flush()
{
    std::vector<std::tuple<const Operation*, std::uint64_t, std::size_t>> used;
    for (std::size_t type = 0; type < kOperationTypes; ++type)
    {
        if (m_operations[type].events != 0)
            used.emplace_back(&m_operations[type], m_operations[type].events, type);
    }
    std::stable_sort(used.begin(), used.end(),
                     [](const auto& a, const auto& b) { return std::get<1>(a) > std::get<1>(b); });

    auto& out = output();
    out << "<?xml version = \"1.0\" encoding = \"utf-8\" ?>\n"
           "<rule>\n"
           "<definition>\n"
           "\n"
           "    <process>\n"
           "        <operator type='and'>\n"
           "            <condition component='Module' condition='is' property='SignatureType' value='Trusted'/>\n"
        << fmt::format("            <condition component='Module' condition='is' property='OriginalFileName' "
                       "value='{0}'/>\n",
                       utils::xmlEscape(utils::toUtf8(m_moduleName)))
        << "        </operator>\n"
           "    </process>\n"
           "\n"
           "    <operations>\n";
    for (const auto& [operation, count, type] : used)
        writeOperation(type, *operation);
    out << "\n"
           "    </operations>\n"
           "\n"
           "</definition>\n"
           "\n"
           "<action name='DropEvent' />\n"
           "\n"
           "<description>\n"
        << fmt::format("    <name>{}</name>\n", utils::xmlEscape(m_ruleName))
        << "    <category>Events filter</category>\n"
           "</description>\n"
           "\n"
           "</rule>";
}

void GeneratorStreamWriter::writeOperation(std::size_t type, const Operation& operation)
{
    auto& out = output();
    out << fmt::format("        <!-- {} hits. {:.3f}% of all events. -->\n", operation.events,
                       percent(operation.events, m_totalEvents))
        << fmt::format("        <operation type='{}'>\n", typeName(type));
    const std::vector<std::u16string> selected = selectCoveringPaths(operation.paths, m_parameters);
    if (selected.size() >= 2)
    {
        out << "            <operator type='or'>\n";
        for (const std::u16string& path : selected)
            writeCoveredPath(type, operation.paths, path, 16);
        out << "            </operator>\n\n";
    }
    else if (selected.size() == 1)
    {
        writeCoveredPath(type, operation.paths, selected.front(), 12);
    }
    writeRemainingPaths(type, operation.paths, selected);
    out << "        </operation>\n\n\n";
}

void GeneratorStreamWriter::writeCoveredPath(std::size_t type, const PathNode& root, const std::u16string& path,
                                             std::size_t indent)
{
    const TypeRow row = typeRow(type);
    if (row.component == nullptr)
        return;
    const PathNode* node = root.find(path);
    if (node == nullptr)
        return;
    auto& out = output();
    const std::string pad(indent, ' ');
    const std::string pathText = utils::toUtf8(path);
    out << pad
        << fmt::format("<!-- {} hits. {:.3f}% of {} event. {:.3f}% of all event. -->\n", node->hits,
                       percent(node->hits, root.hits), typeName(type), percent(node->hits, m_totalEvents))
        << pad
        << fmt::format("<condition component='{}' property='{}' condition='starts' value='{}' />\n", row.component,
                       row.property, utils::xmlEscape(pathText))
        << pad << "<!-- Covered subpaths:\n"
        << pad << "   ; hits; covered percentage; parent percentage\n";
    bool previousSmall = false;
    for (const std::u16string& subpath : node->allPaths())
    {
        const PathNode* sub = node->find(subpath);
        const PathNode* parent = node->find(parentPath(subpath));
        if (sub == nullptr || parent == nullptr)
            continue;
        writePathReportLine(
            out, pad, "+", sub->hits, percent(sub->hits, node->hits), percent(sub->hits, parent->hits),
            [&] { return fmt::format("{}\\{}", pathText, utils::toUtf8(subpath)); }, previousSmall);
    }
    out << pad << "-->\n";
}

void GeneratorStreamWriter::writeRemainingPaths(std::size_t type, const PathNode& root,
                                                const std::vector<std::u16string>& selected)
{
    const std::set<std::u16string> covering(selected.begin(), selected.end());
    std::vector<std::u16string> remaining;
    for (std::u16string& path : root.allPaths())
    {
        if (covering.empty())
        {
            remaining.push_back(std::move(path));
            continue;
        }
        auto above = covering.upper_bound(path);
        if (above == covering.begin())
            continue;
        --above;
        if (!path.starts_with(*above))
            remaining.push_back(std::move(path));
    }
    if (remaining.empty())
        return;

    std::uint64_t sum = 0;
    for (const std::u16string& path : remaining)
    {
        const PathNode* node = root.find(path);
        if (node != nullptr && node->children.empty())
            sum += node->hits;
    }
    auto& out = output();
    const std::string pad(12, ' ');
    out << pad << "<!-- Remaining paths: \n"
        << pad << fmt::format("In total {} hits. {:.3f}% of {} event\n", sum, percent(sum, root.hits), typeName(type))
        << pad << "   ; hits; remaining percentage; parent percentage\n";
    bool previousSmall = false;
    for (const std::u16string& path : remaining)
    {
        const PathNode* node = root.find(path);
        const PathNode* parent = root.find(parentPath(path));
        if (node == nullptr || parent == nullptr)
            continue;
        writePathReportLine(
            out, pad, "-", node->hits, percent(node->hits, sum), percent(node->hits, parent->hits),
            [&] { return utils::toUtf8(path); }, previousSmall);
    }
    out << pad << "-->\n";
}

}  // namespace rules::event_filter
