#pragma once

// The command line of the hand-run benchmarks: the reading of its "--name value" words, each benchmark
// adding its own options, the options every load benchmark takes (which server, which processors for it and
// for the database), and the program's catch of the error that ends a run. Header-only, beside
// ServerUnderLoad.h.
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

#include "bench/support/ServerUnderLoad.h"

namespace benchload
{

// Where the server under load runs and where its database is pinned.
struct LoadOptions
{
    std::string serverCpus;
    std::string databasePid;
    // Empty: the server's processors when it is pinned, else the database is left where it runs.
    std::string databaseCpus;
    std::string server = releaseServerPath(VQ_SOURCE_DIR);
};

// A benchmark's reader of one option with its value, and of one option that stands alone; each returns false
// for a name it does not know.
using OptionReader = std::function<bool(const std::string& name, const std::string& value)>;
using FlagReader = std::function<bool(const std::string& name)>;

// Reads the words of a command line, "--name value" or a lone flag, through the benchmark's readers; `flag`
// may be empty when no option of the benchmark stands alone. A name that neither knows ends the run.
inline void readOptions(int argc, char** argv, const OptionReader& option, const FlagReader& flag = {})
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (flag && flag(name))
            continue;
        if (i + 1 >= argc)
            throw std::runtime_error("a value is missing after " + name);
        const std::string value = argv[++i];
        if (!option(name, value))
            throw std::runtime_error("unknown option " + name);
    }
}

// The same for a load benchmark: the shared options go into `shared`, the others to the benchmark's readers.
inline void parseLoadOptions(int argc, char** argv, LoadOptions& shared, const OptionReader& option,
                             const FlagReader& flag = {})
{
    readOptions(
        argc, argv,
        [&shared, &option](const std::string& name, const std::string& value) {
            if (name == "--server-cpus")
                shared.serverCpus = value;
            else if (name == "--database-pid")
                shared.databasePid = processIdOption(value);
            else if (name == "--database-cpus")
                shared.databaseCpus = value;
            else if (name == "--server")
                shared.server = value;
            else
                return option(name, value);
            return true;
        },
        flag);
}

// The main of a benchmark program: its run, or the error that ended it on one line and exit code 1.
template <typename Run>
int runProgram(const char* program, Run&& run)
{
    try
    {
        return run();
    }
    catch (const std::exception& e)
    {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
}

// Refuses a run whose server is not there, before anything is set up for it.
inline void requireServer(const LoadOptions& options)
{
    if (!std::filesystem::exists(options.server))
        throw std::runtime_error("no server at " + options.server +
                                 " (build the release server as scripts/run does, or name one with --server)");
}

}  // namespace benchload
