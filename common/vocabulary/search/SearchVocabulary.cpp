/*
 * Gives the search enumerations their stream operators. Each operator only picks the name table of
 * its type and passes it to readWord or writeName, which do the lookup and report failure through
 * the stream state.
 */
#include "common/vocabulary/search/SearchVocabulary.h"

#include <istream>
#include <ostream>
#include <string>

namespace
{

// Takes one whitespace-delimited word, so a table name containing a space could never be read
// back.
template <typename Table, typename E>
std::istream& readWord(std::istream& in, const Table& table, E& value)
{
    std::string word;
    // With no word left, the extraction has already set the fail state, and value stays as it was.
    if (!(in >> word))
        return in;
    // An unknown word has already been consumed when the fail state is set, so clearing the state
    // and reading again continues with the next word.
    if (const auto parsed = table.valueOf(word))
        value = *parsed;
    else
        in.setstate(std::ios::failbit);
    return in;
}

// A value without a row writes no text at all and sets failbit, so a bare number can't slip into
// the output.
template <typename Table, typename E>
std::ostream& writeName(std::ostream& out, const Table& table, E value)
{
    if (const auto name = table.nameOf(value))
        out << *name;
    else
        out.setstate(std::ios::failbit);
    return out;
}

}  // namespace

namespace search_task
{

std::istream& operator>>(std::istream& in, Lookup& value)
{
    return readWord(in, lookupNames, value);
}
std::istream& operator>>(std::istream& in, Computers& value)
{
    return readWord(in, computersFieldNames, value);
}
std::istream& operator>>(std::istream& in, Executables& value)
{
    return readWord(in, executablesFieldNames, value);
}
std::istream& operator>>(std::istream& in, Processes& value)
{
    return readWord(in, processesFieldNames, value);
}
std::istream& operator>>(std::istream& in, Alarms& value)
{
    return readWord(in, alarmsFieldNames, value);
}
std::istream& operator>>(std::istream& in, Events& value)
{
    return readWord(in, eventsFieldNames, value);
}
std::istream& operator>>(std::istream& in, Scripts& value)
{
    return readWord(in, scriptsFieldNames, value);
}

std::ostream& operator<<(std::ostream& out, Lookup value)
{
    return writeName(out, lookupNames, value);
}
std::ostream& operator<<(std::ostream& out, Computers value)
{
    return writeName(out, computersFieldNames, value);
}
std::ostream& operator<<(std::ostream& out, Executables value)
{
    return writeName(out, executablesFieldNames, value);
}
std::ostream& operator<<(std::ostream& out, Processes value)
{
    return writeName(out, processesFieldNames, value);
}
std::ostream& operator<<(std::ostream& out, Alarms value)
{
    return writeName(out, alarmsFieldNames, value);
}
std::ostream& operator<<(std::ostream& out, Events value)
{
    return writeName(out, eventsFieldNames, value);
}
std::ostream& operator<<(std::ostream& out, Scripts value)
{
    return writeName(out, scriptsFieldNames, value);
}

// Outcome names are single words joined by underscores, so the same one-word reader serves them.
std::istream& operator>>(std::istream& in, SearchOutcome& value)
{
    return readWord(in, searchOutcomeNames, value);
}

std::ostream& operator<<(std::ostream& out, SearchOutcome value)
{
    return writeName(out, searchOutcomeNames, value);
}

}  // namespace search_task
