#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace
{

struct ProcessResult
{
    int exitCode;
    std::string output;
};

ProcessResult runServer(const std::string& arguments)
{
    std::string command = std::string(VQ_SERVER_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {-1, {}};
    std::string output;
    std::array<char, 4096> buffer{};
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace

TEST(ServerExecutable, HelpPrintsUsageAndSucceeds)
{
    ProcessResult result = runServer("--help");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("VqServer"), std::string::npos) << result.output;
}
