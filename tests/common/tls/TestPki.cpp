/*
 * Makes certificates with the openssl command line and runs helper processes for the TLS tests.
 * Certificate commands go through a shell inside one temporary folder, and a non-zero exit fails
 * the running test. The server and other programs are started with posix_spawn instead, which
 * yields a pid to kill and a pipe that is read against a deadline. The destructors clean up: one
 * deletes the folder, the other stops the server process.
 */
#include "TestPki.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// POSIX leaves this declaration to the program; it is handed to posix_spawnp so that the child
// gets our environment.
extern char** environ;

namespace vqtest
{

TestPki::TestPki()
{
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and the same string then
    // holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-tls-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    m_dir = pattern;
}

TestPki::~TestPki()
{
    // The overload with an error code keeps the destructor from throwing when a file can't be
    // removed.
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string TestPki::run(const std::string& command) const
{
    // The quotes keep a folder name with spaces in one piece. Standard error is merged in, so the
    // returned text and the failure message also show what openssl complained about.
    const std::string full = "cd '" + m_dir.string() + "' && " + command + " 2>&1";
    std::string output;
    if (std::FILE* pipe = popen(full.c_str(), "r"))
    {
        std::array<char, 4096> buffer;
        std::size_t n;
        // The output is read to its end before pclose, so the command can't block on a full pipe.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        const int status = pclose(pipe);
        EXPECT_EQ(status, 0) << command << "\n" << output;
    }
    return output;
}

std::string TestPki::read(const std::string& file) const
{
    // Binary mode keeps .p12 data unchanged; a file that can't be opened gives an empty string.
    std::ifstream stream(path(file), std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Works in two steps: openssl req makes the key and a signing request, then openssl x509 signs it
// with the chosen digest and extensions.
void TestPki::make(const CertRequest& request)
{
    // An RSA request such as "rsa:1024" is passed on as it stands, while "ec" also needs a curve,
    // given here as P-256.
    const std::string keyOption =
        request.key == "ec" ? "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1" : "-newkey " + request.key;
    std::string extensions = request.extensions;
    if (request.ca)
        extensions += "\nbasicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
                      "subjectKeyIdentifier=hash\n";
    else
        extensions += "\nbasicConstraints=CA:false\n";
    {
        // The inner block closes the file, so its content is on disk before openssl reads it.
        std::ofstream ext(path(request.name + ".ext"));
        ext << extensions << "\n";
    }
    run("openssl req -new " + keyOption + " -nodes -keyout " + request.name + ".key -out " + request.name +
        ".csr -subj '" + request.subject + "'");
    // With no issuer the certificate is signed with its own key. An issuer "sha1ca" gives "-CA
    // sha1ca.pem -CAkey sha1ca.key", and the serial number file is created when it is missing.
    const std::string signer = request.issuer.empty()
                                   ? "-signkey " + request.name + ".key"
                                   : "-CA " + request.issuer + ".pem -CAkey " + request.issuer + ".key -CAcreateserial";
    run("openssl x509 -req -in " + request.name + ".csr " + signer + " -days 30 -" + request.digest + " -extfile " +
        request.name + ".ext -out " + request.name + ".pem");
}

std::string TestPki::pkcs12(const std::string& name, const std::string& password, const std::vector<std::string>& extra)
{
    std::string certfile;
    if (!extra.empty())
    {
        // The bundle is closed at the end of this block, before openssl runs; with no further
        // certificates the option is left out.
        std::ofstream bundle(path(name + "-extra.pem"));
        for (const auto& other : extra)
            bundle << read(other + ".pem");
        certfile = " -certfile " + name + "-extra.pem";
    }
    run("openssl pkcs12 -export -inkey " + name + ".key -in " + name + ".pem" + certfile + " -out " + name +
        ".p12 -passout pass:" + password);
    return read(name + ".p12");
}

namespace
{

// Starts a program with stdin from /dev/null and stdout+stderr into a pipe; returns the pid.
pid_t spawnWithPipe(const std::vector<std::string>& args, int& readEnd)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of spawned programs; the copies made for descriptors
    // 1 and 2 do not carry the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn call; the array must end with a null
    // pointer.
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end has to go, or reading would never see the end of output after the
    // child exits.
    close(fds[1]);
    readEnd = fds[0];
    return pid;
}

// Reads what is available within the deadline; false at end of output.
bool readSome(int fd, std::string& output, std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout gives 0 and an error gives -1, so false can also mean that time ran out or that
    // polling failed.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    output.append(buffer, static_cast<std::size_t>(n));
    return true;
}

}  // namespace

int runProgram(const std::vector<std::string>& args, std::string& output, int boundSeconds)
{
    int readEnd = -1;
    const pid_t pid = spawnWithPipe(args, readEnd);
    if (pid < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
    while (readSome(readEnd, output, deadline))
    {
    }
    close(readEnd);
    // The loop ends at the end of output or at the deadline, and only the second case calls for a
    // kill.
    if (std::chrono::steady_clock::now() >= deadline)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal, the kill above included, gives -1, the same value as one that
    // could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

OpenSslServer::OpenSslServer(const std::vector<std::string>& args)
{
    m_port = freeLocalPort();
    // -www answers by itself: without it s_server would read its input, find it empty and drop the peer.
    std::vector<std::string> full = {"openssl", "s_server", "-www", "-accept", "127.0.0.1:" + std::to_string(m_port)};
    full.insert(full.end(), args.begin(), args.end());
    int readEnd = -1;
    m_pid = spawnWithPipe(full, readEnd);
    if (m_pid <= 0)
    {
        m_failure = "openssl s_server could not be started";
        return;
    }
    // s_server writes ACCEPT once it listens.
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.find("ACCEPT") == std::string::npos && readSome(readEnd, output, deadline))
    {
    }
    // Kept open: s_server keeps writing, and a closed pipe would end it.
    m_output = readEnd;
    // Without ACCEPT the server exited or the time ran out; the text read so far goes into the
    // message.
    if (output.find("ACCEPT") == std::string::npos)
        m_failure = "openssl s_server did not start listening: " + output;
}

OpenSslServer::~OpenSslServer()
{
    // The check is vital after a failed start: kill with a pid of -1 would signal every process we
    // may reach.
    if (m_pid > 0)
    {
        kill(m_pid, SIGKILL);
        int status = 0;
        // Waiting collects the exit status, so no zombie is left behind.
        waitpid(m_pid, &status, 0);
    }
    if (m_output >= 0)
        close(m_output);
}

}  // namespace vqtest
