#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json/JsonEscape.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/SharedTestFiles.h"

extern char** environ;

namespace updatertest
{
// An update server written against HTTP: files from a folder with ETag and Last-Modified (304 on a match), byte
// ranges (206, 416), and under the prefixes "/redirect/" (302 to the rest), "/chunked/" (the file chunked),
// "/badchunk/" (a chunk size that is no number), "/cut/" (half the announced body, then the connection
// closes), "/gzip/" and "/deflate/" (the file in that content coding, asked for or not, so that a client which does not decode it gets the coded bytes), "/badrange/" (every GET answered 206 with the whole file as "bytes 0-"), "/nohead/" (HEAD answered 405), "/auth/" (401 with a Basic challenge), "/flaky/" (while the served folder holds a file "flaky-cut", half of every body, ranges too, then the connection closes), "/away/" (302 to the absolute address that follows), "/once/" (503 to the first request of each path, the file after). A request in absolute form is answered as a proxy would, from the same files. HEAD answers the GET's head without its body. Every request's path, its User-Agent, Korvan-Spread-Control, If-None-Match, If-Modified-Since and Range values and its method go to a log file.
inline constexpr const char* kUpdateServerScript = R"PY(
import hashlib, http.server, os, ssl, sys, threading

root, port_file, log_file = sys.argv[1], sys.argv[2], sys.argv[3]
bind_host = sys.argv[6] if len(sys.argv) > 6 else "127.0.0.1"
log_lock = threading.Lock()
refused_once = set()

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self):
        with log_lock, open(log_file, "a") as f:
            f.write("%s ua=%s spread=%s inm=%s ims=%s range=%s method=%s\n" % (self.path,
                    self.headers.get("User-Agent", ""), self.headers.get("Korvan-Spread-Control", ""),
                    self.headers.get("If-None-Match", ""),
                    self.headers.get("If-Modified-Since", ""), self.headers.get("Range", ""), self.command))

    def do_HEAD(self):
        if self.path.startswith("/nohead/"):
            self.note()
            self.send_response(405)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.do_GET()

    def flaky_cut(self, mode):
        return mode == "/flaky/" and os.path.exists(os.path.join(root, "flaky-cut"))

    def send_body(self, data):
        if self.command != "HEAD":
            self.wfile.write(data)

    def do_GET(self):
        self.note()
        path = self.path
        # A request in absolute form is served as the proxy of every server: from the same files.
        if path.startswith("http://"):
            parts = path.split("/", 3)
            path = "/" + (parts[3] if len(parts) > 3 else "")
        mode = ""
        for prefix in ("/redirect/", "/chunked/", "/badchunk/", "/cut/", "/gzip/", "/deflate/", "/badrange/",
                       "/nohead/", "/auth/", "/flaky/", "/away/", "/once/"):
            if path.startswith(prefix):
                mode, path = prefix, "/" + path[len(prefix):]
        if mode == "/auth/":
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="updates"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "/away/":
            self.send_response(302)
            self.send_header("Location", path[1:])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if mode == "/once/":
            with log_lock:
                first = self.path not in refused_once
                refused_once.add(self.path)
            if first:
                self.send_response(503)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        if mode == "/redirect/":
            self.send_response(302)
            self.send_header("Location", path)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        local = os.path.join(root, path.lstrip("/"))
        if ".." in path.split("/") or not os.path.isfile(local):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        data = open(local, "rb").read()
        etag = '"%s"' % hashlib.sha256(data).hexdigest()[:16]
        modified = "Sat, 19 Dec 2026 10:00:00 GMT"
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return
        coding = mode.strip("/")
        if mode in ("/gzip/", "/deflate/"):
            import gzip, zlib
            coded = gzip.compress(data) if coding == "gzip" else zlib.compress(data)
            self.send_response(200)
            self.send_header("Content-Encoding", coding)
            self.send_header("Content-Length", str(len(coded)))
            self.end_headers()
            self.send_body(coded)
            return
        if mode == "/chunked/" or mode == "/badchunk/":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if mode == "/badchunk/":
                self.send_body(b"zz\r\n" + data + b"\r\n0\r\n\r\n")
            else:
                for i in range(0, len(data), 7):
                    piece = data[i:i + 7]
                    self.send_body(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.send_body(b"0\r\n\r\n")
            return
        if mode == "/badrange/":
            self.send_response(206)
            self.send_header("Content-Range", "bytes 0-%d/%d" % (len(data) - 1, len(data)))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.send_body(data)
            return
        wanted = self.headers.get("Range", "")
        if wanted.startswith("bytes=") and wanted.endswith("-"):
            start = int(wanted[6:-1])
            if start >= len(data):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
            self.send_header("Content-Length", str(len(data) - start))
            self.send_header("ETag", etag)
            if self.flaky_cut(mode):
                self.send_header("Connection", "close")
                self.end_headers()
                self.send_body(data[start:start + (len(data) - start) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            self.end_headers()
            self.send_body(data[start:])
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if mode == "/cut/" or self.flaky_cut(mode):
            self.send_header("Connection", "close")
            self.end_headers()
            self.send_body(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.end_headers()
        self.send_body(data)

server = http.server.ThreadingHTTPServer((bind_host, 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 5 and sys.argv[4]:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
)PY";

// Makes signing material with the functions of the operators' signing script (its path is the first argument):
// a root ("root.pgp", its key "root.key") and another root ("otherroot.pgp"), and signing keys with their key
// certificates: "signer" under the given user ID, "oldsigner" likewise but a day older, "stranger" under another
// user ID and "outsider" certified by the other root. "pack FILE BUILD IN OUT [KEY=VALUE...]" writes a package
// container of IN for the module file FILE and the build (with further header values), and "diff BASE TARGET OUT"
// a difference payload that turns BASE into TARGET. Files are signed by the signing script itself ("sign").
// With "serve" it runs these commands one after the other as they come, a JSON list of arguments a line on its
// standard input, and answers each with a line on its standard output: "ok", or "failed" and what went wrong.
// A test makes dozens of them: one interpreter, which loads the cryptography library once, does them all.
inline constexpr const char* kSignScript = R"PY(
import importlib.machinery, importlib.util, json, os, sys, time, traceback
from cryptography.hazmat.primitives import serialization

loader = importlib.machinery.SourceFileLoader("sign_update", sys.argv[1])
module_spec = importlib.util.spec_from_loader("sign_update", loader)
su = importlib.util.module_from_spec(module_spec)
loader.exec_module(su)

def save_key(folder, stem, private):
    open("%s/%s.key" % (folder, stem), "wb").write(private.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))

# arguments: the command, then what it takes ("sign" takes the signing script's own arguments).
def run(arguments):
    command = arguments[0]
    if command == "sign":
        if su.main(arguments) != 0:
            raise RuntimeError("the signing script failed")
        return
    folder = arguments[1]
    if command == "pack":
        import zlib
        file_name, build, source, target = arguments[2], arguments[3], arguments[4], arguments[5]
        payload = open(source, "rb").read()
        crc = zlib.crc32(payload)
        if crc >= 2 ** 31:
            crc -= 2 ** 32
        header = "[update_info]\r\nfilesize=%d\r\ncrc=%d\r\nbuild=%s\r\nfilename=%s\r\n" % (
            len(payload), crc, build, file_name)
        header += "".join("%s\r\n" % extra for extra in arguments[6:])
        open(target, "wb").write(header.encode() + b"[update_data]\r\n\x1a\x00" + payload)
    elif command == "diff":
        import struct, zlib
        base, target = open(arguments[2], "rb").read(), open(arguments[3], "rb").read()
        shorter = min(len(base), len(target))
        prefix = 0
        while prefix < shorter and base[prefix] == target[prefix]:
            prefix += 1
        suffix = 0
        while suffix < shorter - prefix and base[-1 - suffix] == target[-1 - suffix]:
            suffix += 1
        ops = b""
        if prefix:
            ops += b"C" + struct.pack("<II", 0, prefix)
        middle = target[prefix:len(target) - suffix]
        if middle:
            ops += b"I" + struct.pack("<I", len(middle)) + middle
        if suffix:
            ops += b"C" + struct.pack("<II", len(base) - suffix, suffix)
        open(arguments[4], "wb").write(b"KDIF" + struct.pack("<IIII", len(base), zlib.crc32(base), len(target),
                                                            zlib.crc32(target)) + ops)
    elif command == "keys":
        user_id = arguments[2].encode()
        now = int(time.time())
        roots = {}
        for stem in ("root", "otherroot"):
            private = su.make_private_key(bits=2048)
            body = su.public_key_body(private.public_key(), now - 10 * 86400)
            save_key(folder, stem, private)
            open("%s/%s.pgp" % (folder, stem), "wb").write(su.packet(su.TAG_PUBLIC_KEY, body))
            roots[stem] = (private, su.key_id(body))
        for stem, name, root, age in (("signer", user_id, "root", 1), ("oldsigner", user_id, "root", 2),
                                      ("stranger", b"Somebody Else", "root", 1), ("outsider", user_id, "otherroot", 1)):
            private = su.make_private_key(bits=2048)
            body = su.public_key_body(private.public_key(), now - age * 86400)
            save_key(folder, stem, private)
            certification = su.certification_body(roots[root][0], roots[root][1], body, name, "sha256")
            open("%s/%s.cert" % (folder, stem), "wb").write(su.key_certificate(body, name, certification))
    else:
        raise RuntimeError("unknown command " + command)

if sys.argv[2] == "serve":
    answers = sys.stdout
    # What the commands print must not mix with the answers.
    sys.stdout = sys.stderr
    for line in sys.stdin:
        try:
            run(json.loads(line))
            answers.write("ok\n")
        except BaseException as error:
            answers.write("failed %s\n" % json.dumps("".join(traceback.format_exception_only(type(error), error))))
        answers.flush()
else:
    run(sys.argv[2:])
)PY";

inline void runOrThrow(const std::string& command)
{
    if (std::system(("(" + command + ") >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The entries of a folder by name, sorted, with quarantine folders ("reason_XXXXXXXX") as their reason and '_'.
inline std::vector<std::string> entryNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        const std::size_t underscore = name.find('_');
        names.push_back(underscore == std::string::npos ? name : name.substr(0, underscore + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The signing material of a test. Six RSA keys cost seconds of a test's time, and the updater's checks ask for
// no key of a test's own: the keys are made once for the build's tests and copied into the test's folder. One
// worker process of the script above makes them and does every later command; it ends with the object.
class UpdateSigner
{
public:
    UpdateSigner(const std::filesystem::path& folder, const std::string& signerName) : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        writeText(folder / "keys.py", kSignScript);
        startWorker();
        const std::filesystem::path keys = vqtest::sharedTestFiles(
            "update-keys", std::string(kSignScript) + vqtest::sharedTestFilesSource(signingScript()) + signerName,
            [&](const std::filesystem::path& made) {
                run({"keys", made.string(), signerName});
            });
        vqtest::copySharedTestFiles(keys, folder);
    }
    ~UpdateSigner()
    {
        // The worker ends at the end of its input.
        if (m_requests != nullptr)
            std::fclose(m_requests);
        if (m_answers != nullptr)
            std::fclose(m_answers);
        if (m_pid > 0)
        {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    UpdateSigner(const UpdateSigner&) = delete;
    UpdateSigner& operator=(const UpdateSigner&) = delete;

    // The roots as a deployment names them: a file of public-key packets.
    std::filesystem::path roots() const { return m_folder / "root.pgp"; }
    std::filesystem::path otherRoots() const { return m_folder / "otherroot.pgp"; }
    void sign(const std::string& signer, const std::filesystem::path& source, const std::filesystem::path& target) const
    {
        std::filesystem::create_directories(target.parent_path());
        run({"sign", "--key", (m_folder / (signer + ".key")).string(), "--certificate",
             (m_folder / (signer + ".cert")).string(), source.string(), target.string()});
    }

    void pack(const std::string& fileName, std::uint64_t build, const std::filesystem::path& source,
              const std::filesystem::path& target, const std::vector<std::string>& extras = {}) const
    {
        std::vector<std::string> arguments = {"pack",          m_folder.string(), fileName, std::to_string(build),
                                              source.string(), target.string()};
        arguments.insert(arguments.end(), extras.begin(), extras.end());
        run(arguments);
    }

    void difference(const std::filesystem::path& base, const std::filesystem::path& target,
                    const std::filesystem::path& out) const
    {
        run({"diff", m_folder.string(), base.string(), target.string(), out.string()});
    }

private:
    static std::string signingScript() { return VQ_SOURCE_DIR "/scripts/sign-update"; }

    static std::string jsonString(const std::string& text)
    {
        std::string out = "\"";
        utils::appendJsonEscaped(out, text);
        return out + "\"";
    }

    void startWorker()
    {
        int requests[2] = {-1, -1};
        int answers[2] = {-1, -1};
        // Close-on-exec, so that no other child (a server, a peer) holds the worker's input open.
        if (::pipe2(requests, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipes for the signing worker");
        std::vector<std::string> args = {"/usr/bin/python3", (m_folder / "keys.py").string(), signingScript(), "serve"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, requests[0], 0);
        posix_spawn_file_actions_adddup2(&actions, answers[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(requests[0]);
        ::close(answers[1]);
        m_requests = ::fdopen(requests[1], "w");
        m_answers = ::fdopen(answers[0], "r");
        if (spawned != 0)
            m_pid = -1;
        if (spawned != 0 || m_requests == nullptr || m_answers == nullptr)
            throw std::runtime_error("the signing worker did not start");
    }

    // Runs one command in the worker; throws when it failed.
    void run(const std::vector<std::string>& arguments) const
    {
        std::string request = "[";
        for (std::size_t i = 0; i < arguments.size(); ++i)
            request += (i ? ", " : "") + jsonString(arguments[i]);
        request += "]\n";
        std::lock_guard lock(m_mutex);
        std::string answer;
        if (std::fputs(request.c_str(), m_requests) >= 0 && std::fflush(m_requests) == 0)
        {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, m_answers) != nullptr)
            {
                answer += buffer;
                if (!answer.empty() && answer.back() == '\n')
                    break;
            }
        }
        if (answer != "ok\n")
            throw std::runtime_error("command failed: " + request + (answer.empty() ? "the worker ended" : answer));
    }

    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    std::FILE* m_requests = nullptr;
    std::FILE* m_answers = nullptr;
    mutable std::mutex m_mutex;
};

// The update server as a child process; it ends with the object. It listens on host (a loopback address).
class UpdateServer
{
public:
    UpdateServer(const std::filesystem::path& work, const std::filesystem::path& root,
                 const std::string& certificate = "", const std::string& key = "",
                 const std::string& host = "127.0.0.1")
        : m_log(work / "requests.log"), m_host(host)
    {
        std::filesystem::create_directories(work);
        const auto script = work / "server.py";
        writeText(script, kUpdateServerScript);
        const auto portFile = work / "port";
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), root.string(), portFile.string(),
                                         m_log.string()};
        if (!certificate.empty() || host != "127.0.0.1")
        {
            args.push_back(certificate);
            args.push_back(key);
        }
        if (host != "127.0.0.1")
            args.push_back(host);
        m_process = std::make_unique<vqtest::ChildProcess>(args, vqtest::ChildProcess::Output::Discarded);
        if (!vqtest::eventually([&] { return std::filesystem::exists(portFile); }))
            throw std::runtime_error("the update server did not start");
        m_port = static_cast<std::uint32_t>(std::atoi(readText(portFile).c_str()));
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    std::uint32_t port() const { return m_port; }
    std::string url(const std::string& scheme = "http") const
    {
        return scheme + "://" + m_host + ":" + std::to_string(m_port) + "/";
    }
    // The request lines so far, one per request.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> lines;
        std::istringstream in(readText(m_log));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::filesystem::path m_log;
    std::string m_host;
    // Its output goes nowhere: the server logs every request.
    std::unique_ptr<vqtest::ChildProcess> m_process;
    std::uint32_t m_port = 0;
};

}  // namespace updatertest
