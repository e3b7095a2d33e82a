/*
 * Turns script files into one flat list of SQL texts by sorting the paths, reading each file whole
 * and cutting it line by line. The cut is made per file, so an item never spans two files and a
 * file needs no separator at its end. A failure throws before the list is returned, so a caller
 * never gets only part of the scripts.
 */
#include "db/schema/SchemaScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dbc
{

namespace
{

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// True when the item holds some SQL besides blank lines and whole-line comments.
bool hasStatement(std::string_view item)
{
    std::size_t position = 0;
    while (position < item.size())
    {
        auto end = item.find('\n', position);
        if (end == std::string_view::npos)
            end = item.size();
        const auto line = trim(item.substr(position, end - position));
        // Only lines that start with two dashes are ignored; a block comment counts as SQL and
        // keeps its item.
        if (!line.empty() && line.substr(0, 2) != "--")
            return true;
        position = end + 1;
    }
    return false;
}

}  // namespace

std::vector<std::string> SchemaScript::splitItems(std::string_view text)
{
    std::vector<std::string> items;
    std::string current;
    auto finish = [&] {
        const auto item = trim(current);
        if (hasStatement(item))
            items.emplace_back(item);
        current.clear();
    };
    std::size_t position = 0;
    while (position < text.size())
    {
        auto end = text.find('\n', position);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine)
            end = text.size();
        const auto line = text.substr(position, end - position);
        // Trimming lets an indented separator or one with a carriage return match. The rest is
        // compared exactly, so "-- go" stays in the item as a comment line.
        if (trim(line) == "-- GO")
            finish();
        else
        {
            current.append(line);
            current.push_back('\n');
        }
        position = end + 1;
    }
    // The text after the last separator is an item too: "A", "-- GO", "-- note", "-- GO", "B" on
    // five lines give the two items A and B.
    finish();
    return items;
}

SchemaScript SchemaScript::loadDirectory(const std::filesystem::path& directory)
{
    // With the error code a failing check gives false instead of a filesystem exception, so it
    // ends in the message below.
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error))
        throw std::runtime_error("The schema script directory " + directory.string() + " does not exist");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file() && entry.path().extension() == ".sql")
            files.push_back(entry.path());
    if (files.empty())
        throw std::runtime_error("The schema script directory " + directory.string() + " holds no script");
    // The directory iterator promises no order, and the items must run in a fixed one. Names
    // compare as text, so "10.sql" comes before "2.sql" unless the numbers are padded.
    std::sort(files.begin(), files.end());
    std::vector<std::string> items;
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (!in || !(text << in.rdbuf()))
            throw std::runtime_error("The schema script " + file.string() + " cannot be read");
        auto fileItems = splitItems(text.str());
        std::move(fileItems.begin(), fileItems.end(), std::back_inserter(items));
    }
    return SchemaScript(std::move(items));
}

}  // namespace dbc
