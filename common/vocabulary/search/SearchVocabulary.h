/*
 * Defines the kinds of a search, the fields each kind can name and the marks on its outcome,
 * together with the table that links each enumerator to its text. The stream operators declared
 * here look values up in those tables, so a new enumerator needs a table row as well before it can
 * be read or written.
 */
#pragma once

#include "common/vocabulary/NameTable.h"

#include <cstdint>
#include <iosfwd>

// Kinds and fields of a user's basic search as its definition text names them. Each enumeration
// reads from a stream as one word (so boost::lexical_cast works on it) and writes as its name; a
// word that names no row sets the stream's fail state and leaves the value alone.
namespace search_task
{

// Each kind shares its name with one of the field enumerations below. Scoped enumerations keep
// Lookup::Computers and the type Computers apart.
enum class Lookup : std::int32_t
{
    Computers = 0,
    Executables = 1,
    Processes = 2,
    Alarms = 3,
    Events = 4,
    Scripts = 5,
};

enum class Computers : std::int32_t
{
    Name = 0,
    Description = 1,
    IpAddress = 2,
    MacAddress = 3,
    Comment = 4,
};

// The numbers follow no grouping: Sha256 is 8, well after Sha1 at 1. Adding a field with the next
// free number leaves the existing ones unchanged.
enum class Executables : std::int32_t
{
    Name = 0,
    Sha1 = 1,
    Signer = 2,
    VersionInfo = 3,
    Origins = 4,
    DropperSha1 = 5,
    DropperSha256 = 6,
    Comment = 7,
    Sha256 = 8,
    MD5 = 9,
};

// A field number means something only together with its enumeration: Name is 2 here but 0 in
// Computers and Executables, and Comment is 1 here but 4 and 7 there.
enum class Processes : std::int32_t
{
    CommandLine = 0,
    Comment = 1,
    Name = 2,
};

enum class Alarms : std::int32_t
{
    RuleName = 0,
    Comment = 1,
};

enum class Events : std::int32_t
{
    Argument = 0,
    Complex = 1,
};

enum class Scripts : std::int32_t
{
    CommandLine = 0,
};

// Being inline, each table is one object shared by all the sources that include it, and being
// constexpr it is ready before any run-time initialisation.
inline constexpr auto lookupNames = vocabulary::makeNameTable<Lookup>({
    {Lookup::Computers, "Computers"},
    {Lookup::Executables, "Executables"},
    {Lookup::Processes, "Processes"},
    {Lookup::Alarms, "Alarms"},
    {Lookup::Events, "Events"},
    {Lookup::Scripts, "Scripts"},
});

inline constexpr auto computersFieldNames = vocabulary::makeNameTable<Computers>({
    {Computers::Name, "Name"},
    {Computers::Description, "Description"},
    {Computers::IpAddress, "IpAddress"},
    {Computers::MacAddress, "MacAddress"},
    {Computers::Comment, "Comment"},
});

inline constexpr auto executablesFieldNames = vocabulary::makeNameTable<Executables>({
    {Executables::Name, "Name"},
    {Executables::Sha1, "Sha1"},
    {Executables::Signer, "Signer"},
    {Executables::VersionInfo, "VersionInfo"},
    {Executables::Origins, "Origins"},
    {Executables::DropperSha1, "DropperSha1"},
    {Executables::DropperSha256, "DropperSha256"},
    {Executables::Comment, "Comment"},
    {Executables::Sha256, "Sha256"},
    {Executables::MD5, "MD5"},
});

// The same text can give different numbers in different tables: "Name" reads as 2 through this one
// and as 0 through computersFieldNames.
inline constexpr auto processesFieldNames = vocabulary::makeNameTable<Processes>({
    {Processes::CommandLine, "CommandLine"},
    {Processes::Comment, "Comment"},
    {Processes::Name, "Name"},
});

inline constexpr auto alarmsFieldNames = vocabulary::makeNameTable<Alarms>({
    {Alarms::RuleName, "RuleName"},
    {Alarms::Comment, "Comment"},
});

inline constexpr auto eventsFieldNames = vocabulary::makeNameTable<Events>({
    {Events::Argument, "Argument"},
    {Events::Complex, "Complex"},
});

inline constexpr auto scriptsFieldNames = vocabulary::makeNameTable<Scripts>({
    {Scripts::CommandLine, "CommandLine"},
});

// These operators live in the namespace of the enumerations so that argument-dependent lookup
// finds them from other namespaces, including from inside boost::lexical_cast.
std::istream& operator>>(std::istream& in, Lookup& value);
std::istream& operator>>(std::istream& in, Computers& value);
std::istream& operator>>(std::istream& in, Executables& value);
std::istream& operator>>(std::istream& in, Processes& value);
std::istream& operator>>(std::istream& in, Alarms& value);
std::istream& operator>>(std::istream& in, Events& value);
std::istream& operator>>(std::istream& in, Scripts& value);

std::ostream& operator<<(std::ostream& out, Lookup value);
std::ostream& operator<<(std::ostream& out, Computers value);
std::ostream& operator<<(std::ostream& out, Executables value);
std::ostream& operator<<(std::ostream& out, Processes value);
std::ostream& operator<<(std::ostream& out, Alarms value);
std::ostream& operator<<(std::ostream& out, Events value);
std::ostream& operator<<(std::ostream& out, Scripts value);

// Marks on a finished search.
enum class SearchOutcome : std::int32_t
{
    // Numbering starts at 1, so a zero-initialised SearchOutcome equals neither mark, and writing
    // it sets the stream's fail state.
    FailedUnexpectedly = 1,
    Truncated = 2,
};

inline constexpr auto searchOutcomeNames = vocabulary::makeNameTable<SearchOutcome>({
    {SearchOutcome::FailedUnexpectedly, "FAILED_UNEXPECTEDLY"},
    {SearchOutcome::Truncated, "TRUNCATED"},
});

std::istream& operator>>(std::istream& in, SearchOutcome& value);
std::ostream& operator<<(std::ostream& out, SearchOutcome value);

}  // namespace search_task
