/*
 * Makes a throwaway certificate authority and two server certificates in a folder the caller
 * supplies, by running openssl through the shell while the object is constructed. The authority
 * comes first because both signing steps read its certificate and key from that folder. The
 * accessors only join file names to the folder, so the files last as long as the caller keeps it.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vqtest
{

// A test CA ("ca.pem") and a server certificate it signed ("server.pem", key "server.key") for
// localhost and 127.0.0.1, plus one for another name only ("other.pem", "other.key"), made by the
// openssl command line in `dir`.
struct LocalTlsFiles
{
    // The folder must exist already: each command starts with cd, and a failed cd ends in the
    // exception from run().
    explicit LocalTlsFiles(const std::filesystem::path& dir) : directory(dir)
    {
        const std::string d = dir.string();
        run("cd '" + d +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 "
            "-subj '/CN=Test Root' -addext basicConstraints=critical,CA:true "
            "-addext keyUsage=critical,keyCertSign,cRLSign");
        // The names go into an extension file because "openssl x509 -req" takes extensions from
        // -extfile.
        run("cd '" + d +
            "' && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nbasicConstraints=CA:false\\n' "
            "> server.ext && openssl req -new -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
            "-subj '/CN=localhost' && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-days 30 -sha256 -extfile server.ext -out server.pem");
        run("cd '" + d +
            "' && printf 'subjectAltName=DNS:elsewhere.test\\nbasicConstraints=CA:false\\n' "
            "> other.ext && openssl req -new -newkey rsa:2048 -nodes -keyout other.key -out other.csr "
            "-subj '/CN=elsewhere.test' && openssl x509 -req -in other.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-days 30 -sha256 -extfile other.ext -out other.pem");
    }

    std::string ca() const { return (directory / "ca.pem").string(); }
    std::string certificate() const { return (directory / "server.pem").string(); }
    std::string key() const { return (directory / "server.key").string(); }
    std::string otherCertificate() const { return (directory / "other.pem").string(); }
    std::string otherKey() const { return (directory / "other.key").string(); }

    std::filesystem::path directory;

private:
    // The parentheses make the redirection cover the whole && chain, not just its last command.
    static void run(const std::string& command)
    {
        if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("openssl failed: " + command);
    }
};

}  // namespace vqtest
