#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace vqtest
{

// Python's zipfile, a reader independent of ours, opens the archive with the password: "name=content" per
// entry, in order, or Python's error (a wrong password names "password").
inline std::string readEncryptedZip(const std::filesystem::path& archive, const std::string& password)
{
    const std::string command =
        "/usr/bin/python3 -c 'import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist(): print(i.filename + \"=\" + z.read(i, pwd=sys.argv[2].encode()).decode())' '" +
        archive.string() + "' '" + password + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    return output;
}

}  // namespace vqtest
