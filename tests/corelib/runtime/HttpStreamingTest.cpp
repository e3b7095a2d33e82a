/*
 * Drives the streaming side of the HTTP transport against a Python server on the loopback
 * interface. A request is opened with a known body length or as chunked, the body is written piece
 * by piece, and the reply is then read piece by piece until the end-of-data code. The peer answers
 * a POST with a one-line summary of what reached it, and the tests build the same line from the
 * bytes they sent, so one string comparison covers path, length, checksum and header fields. Calls
 * have a fixed order: open, write until the body is complete, read, close. A call out of that
 * order makes the handle useless for anything but closing.
 */
#include "corelib/runtime/Checksums.h"
#include "corelib/runtime/HttpTransport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/runtime/TlsChainVerifier.h"
#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"
#include "tests/corelib/runtime/TinyProxy.h"
#include "tests/corelib/runtime/TransportTargets.h"

namespace
{

using corelib_test::plainTarget;

// A keep-alive peer that reads request heads and bodies itself. An empty POST (Content-Length 0) is answered
// "probe"; a POST with a body is answered with what arrived: its length, CRC-32 and the heads' fields. The
// folder argument holds the named pipes by which a test lets the "/gated" replies go on, one step at a time: the
// peer blocks opening one until the test writes it. "/slow" reads through a small receive window in small pieces, so the sender meets a full window.
constexpr const char* kStreamPeerScript = R"PY(
import os, socket, socketserver, ssl, sys, zlib

folder = sys.argv[1]
probes = {"count": 0}
for gate in ("head", "rest", "end"):
    try:
        os.mkfifo(os.path.join(folder, gate))
    except FileExistsError:
        pass  # another peer of the same test made it

def wait_flag(name):
    with open(os.path.join(folder, name), "rb") as gate:
        gate.read()

class Handler(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text.encode("latin-1") if isinstance(text, str) else text)
        self.wfile.flush()
    def reply(self, body, extra=""):
        self.send("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n%s\r\n%s" % (len(body), extra, body))
    def read_body(self, headers, slow):
        if headers.get("transfer-encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                if self.rfile.read(2) != b"\r\n":
                    raise ValueError("chunk without its CR LF")
        length = int(headers.get("content-length", "0"))
        if slow:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        data = b""
        while len(data) < length:
            piece = self.rfile.read(min(4096 if slow else 65536, length - len(data)))
            if not piece:
                break
            data += piece
            if self.path == "/close-mid" and len(data) >= 1000:
                return None
        return data
    def handle(self):
        while True:
            line = self.rfile.readline()
            if not line:
                return
            method, self.path, _ = line.decode("latin-1").split(" ", 2)
            headers = {}
            while True:
                field = self.rfile.readline().decode("latin-1")
                if field in ("\r\n", ""):
                    break
                name, value = field.split(":", 1)
                headers[name.strip().lower()] = value.strip()
            if method == "POST" and headers.get("content-length") == "0":
                probes["count"] += 1
                if self.path == "/bypass" and probes["count"] < 3:
                    self.reply("again", "X-Bypass-Cache: 1\r\n")
                elif self.path == "/bypass-forever":
                    self.reply("again", "X-Bypass-Cache: 1\r\n")
                elif self.path == "/moved":
                    self.send("HTTP/1.1 307 X\r\nLocation: /landed\r\nContent-Length: 0\r\n\r\n")
                else:
                    self.reply("probe")
                if headers.get("connection", "").lower() == "close":
                    return
                continue
            body = self.read_body(headers, self.path == "/slow")
            if body is None:
                self.connection.close()
                return
            summary = "%s %d %08x te=%s cl=%s ct=%s x=%s probes=%d" % (
                self.path, len(body), zlib.crc32(body), headers.get("transfer-encoding", "-"),
                headers.get("content-length", "-"), headers.get("content-type", "-"),
                headers.get("x-extra", "-"), probes["count"])
            if self.path == "/gated":
                wait_flag("head")
                self.send("HTTP/1.1 200 OK\r\nTransfer-Enc")
                wait_flag("rest")
                self.send("oding: chunked\r\n\r\n%x\r\n%s\r\n" % (len(summary), summary))
                wait_flag("end")
                self.send("0\r\n\r\n")
            else:
                self.reply(summary)
            if headers.get("connection", "").lower() == "close":
                return

class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Writes the peer script into the test's folder and runs it there. Two peers may share one folder:
// the script is written again with the same text, and the script accepts pipes that already exist.
// They then share the gates as well, so a test that steps a peer should have just one waiting at a
// gate.
class StreamPeer
{
public:
    // With a certificate and key the peer speaks TLS.
    explicit StreamPeer(const std::filesystem::path& dir, const std::string& certificate = "",
                        const std::string& key = "")
        : m_dir(dir), m_peer(arguments(dir, certificate, key))
    {
    }
    // The script binds port 0, which lets the system pick a free port, and prints the number it
    // got. Tests therefore take the port from here and can run side by side without a fixed
    // number.
    std::uint32_t port() const { return m_peer.port(); }
    // Opens the named pipe of a gate, which lets the peer waiting at it go on.
    void raiseFlag(const char* name) const { std::ofstream(m_dir / name) << "1"; }

private:
    // Runs in the constructor's initializer list, before the child process exists, so it is static
    // and works from its parameters alone. Besides building the command line it writes the script
    // to disk, which has to happen before the interpreter starts.
    static std::vector<std::string> arguments(const std::filesystem::path& dir, const std::string& certificate,
                                              const std::string& key)
    {
        const auto script = dir / "stream_peer.py";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file. A named stream would still be open, perhaps with unwritten text, while the
        // arguments are put together.
        std::ofstream(script) << kStreamPeerScript;
        std::vector<std::string> args = {"/usr/bin/python3", script.string(), dir.string()};
        // The script turns to TLS when it sees more than three entries in sys.argv. Script and
        // folder make two, certificate and key make four, so the two files have to be passed
        // together.
        if (!certificate.empty())
        {
            args.push_back(certificate);
            args.push_back(key);
        }
        return args;
    }

    // A copy, because raiseFlag builds pipe paths from it long after the constructor's argument
    // may be gone.
    std::filesystem::path m_dir;
    vqtest::ScriptPeer m_peer;
};

// Bytes that differ from piece to piece, so that a piece lost, doubled or reordered shows in the CRC.
std::string streamPattern(std::size_t length, std::size_t seed)
{
    std::string bytes(length, '\0');
    // The factor 131 alone repeats after 256 bytes, so the shifted index adds one more for each
    // 512 bytes passed. With seed 1 the byte at 0 is 7, the byte at 256 is 7 again, and the byte
    // at 512 is 8. The seed moves the whole pattern by 7, which tells equally long pieces apart.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
    return bytes;
}

// Builds the line the peer's format string produces, up to but without the " probes=" part. Both
// formats have to change together. Callers either cut that tail from the reply or append the count
// they expect.
std::string streamSummary(const std::string& path, const std::string& body, const std::string& fields)
{
    char crc[16];
    // Eight digits with leading zeros, as the peer prints its zlib.crc32; eight digits and the
    // terminator fit the 16 bytes. The start value 0 begins a fresh checksum.
    std::snprintf(crc, sizeof crc, "%08x", corelib::crc32Update(body.data(), body.size(), 0));
    return path + " " + std::to_string(body.size()) + " " + crc + " " + fields;
}

// Collects the reply until a read answers something other than 0 and hands that code back through
// last. The caller has to look at it, since the text alone does not tell a complete reply from one
// that broke off.
std::string streamReadAll(corelib::TransportRequestHandle* handle, int* last)
{
    std::string text;
    char chunk[100];
    std::size_t got = 0;
    // The count in got is used just after a read that answered 0, so the final call adds nothing
    // to the text.
    while ((*last = corelib::transportReadResponse(handle, chunk, sizeof chunk, &got)) == 0)
        text.append(chunk, got);
    return text;
}

// Opens a POST whose body is to follow through transportWriteBody. The result code goes out
// through a pointer because gtest's ASSERT macros cannot be used in a function that returns a
// value; callers check the code before they touch the handle.
corelib::TransportRequestHandle* streamOpen(const corelib::TransportTarget& target, std::int64_t length, int* code,
                                            corelib::TransportReplyInfo* info = nullptr)
{
    corelib::TransportBody body;
    // A length of -1 asks for a chunked body, 0 or more is announced as Content-Length. The bytes
    // member stays empty, which leaves the body to the later writes.
    body.contentLength = length;
    body.contentType = "application/x-test";
    // Starts as null, so a failed open that stores nothing gives the caller null and not a stray
    // pointer.
    corelib::TransportRequestHandle* handle = nullptr;
    *code =
        corelib::transportOpenRequest(corelib::kTransportPost, target, {}, body, &handle, "X-Extra: yes\r\n", 20, info);
    return handle;
}

// Runs four uploads against one peer: two paths, each with a fixed length and chunked. The pieces
// add up to 9759475 bytes, and the checksum of the whole shows whether their borders were kept
// straight.
TEST(RuntimeHttpStreaming, SendsFixedAndChunkedBodiesInPiecesAfterAProbe)
{
    vqtest::TempDir dir("vq-http-stream");
    StreamPeer peer(dir.path());
    // Pieces of every size around the send buffer's 4096 bytes, and a body many times larger than it, read by
    // a server that takes its time so that the sends wait for room.
    const std::vector<std::size_t> pieces = {1, 4095, 4096, 4097, 0, 10000, 300000, 2, 1 << 20, 8 << 20};
    for (const char* path : {"/fixed", "/slow"})
    {
        for (const bool chunked : {false, true})
        {
            SCOPED_TRACE(std::string(path) + (chunked ? " chunked" : " fixed"));
            std::string all;
            // The piece's index serves as its seed, so swapping two pieces changes the checksum
            // even where their lengths are close.
            for (std::size_t i = 0; i < pieces.size(); ++i)
                all += streamPattern(pieces[i], i);
            int code = -1;
            corelib::TransportRequestHandle* handle =
                streamOpen(plainTarget(peer.port(), path), chunked ? -1 : static_cast<std::int64_t>(all.size()), &code);
            ASSERT_EQ(code, 0);
            std::size_t offset = 0;
            // The fixed-length run also writes the piece of 0 bytes, which has to succeed and use
            // up nothing of the announced length. Leaving it out of the chunked run does not shift
            // the offset, as it would have added 0.
            for (const std::size_t piece : pieces)
            {
                // An empty piece of a chunked body would end it.
                if (chunked && piece == 0)
                    continue;
                ASSERT_EQ(corelib::transportWriteBody(handle, all.data() + offset, piece), 0);
                offset += piece;
            }
            // A chunked body has no announced length, so the empty write is what marks its end. A
            // fixed body is complete with its last announced byte and needs no such call.
            if (chunked)
                ASSERT_EQ(corelib::transportWriteBody(handle, nullptr, 0), 0);
            corelib::TransportReplyInfo info;
            std::string reply;
            char chunk[100];
            std::size_t got = 0;
            int last = 0;
            // The argument true lets the read wait for data. The status is taken from here and not
            // from the open, because the reply to the real request exists only after the body has
            // gone out.
            while ((last = corelib::transportReadResponse(handle, chunk, sizeof chunk, &got, true, &info)) == 0)
                reply.append(chunk, got);
            EXPECT_EQ(last, corelib::kTransportEndOfData);
            EXPECT_EQ(info.status, 200);
            // Only the real head carries the type, the length or coding, and the extra headers.
            const std::string fields = chunked ? "te=chunked cl=-" : "te=- cl=" + std::to_string(all.size());
            // The probe count is cut off because the peer counts over its whole life, so the
            // number grows from one of the four rounds to the next.
            EXPECT_EQ(reply.substr(0, reply.find(" probes=")),
                      streamSummary(path, all, fields + " ct=application/x-test x=yes"));
            EXPECT_EQ(corelib::transportCloseRequest(handle), 0);
        }
    }
}

// Each misuse spoils its handle for good, so the cases open a new one instead of going on with the
// old. Closing is still needed afterwards to release it.
TEST(RuntimeHttpStreaming, RefusesWritesOutOfTurnAndEndsTheHandleOnThem)
{
    vqtest::TempDir dir("vq-http-stream");
    StreamPeer peer(dir.path());
    const std::string ten = "0123456789";
    int code = -1;

    // Eleven bytes where ten remain: refused, and the handle is of no further use.
    corelib::TransportRequestHandle* handle = streamOpen(plainTarget(peer.port(), "/fixed"), 10, &code);
    ASSERT_EQ(code, 0);
    // A write of length 0 to a fixed body is accepted and leaves all ten bytes still to be sent.
    EXPECT_EQ(corelib::transportWriteBody(handle, "abc", 0), 0);
    EXPECT_EQ(corelib::transportWriteBody(handle, (ten + "x").data(), 11), corelib::kTransportTooLong);
    // These ten bytes would have fitted before the refused write. That they are now refused, with
    // another code, shows that the handle remembers the failure.
    EXPECT_EQ(corelib::transportWriteBody(handle, ten.data(), 10), corelib::kTransportInvalidArgument);
    std::size_t got = 0;
    char chunk[16];
    EXPECT_EQ(corelib::transportReadResponse(handle, chunk, sizeof chunk, &got), corelib::kTransportInvalidArgument);
    corelib::transportCloseRequest(handle);

    // Null data with a length, a read before the body is complete, and a write after it.
    handle = streamOpen(plainTarget(peer.port(), "/fixed"), 10, &code);
    ASSERT_EQ(code, 0);
    // A null pointer is fine with length 0, where it ends a chunked body, but not with a length
    // that promises bytes.
    EXPECT_EQ(corelib::transportWriteBody(handle, nullptr, 3), corelib::kTransportInvalidArgument);
    corelib::transportCloseRequest(handle);
    handle = streamOpen(plainTarget(peer.port(), "/fixed"), 10, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(corelib::transportReadResponse(handle, chunk, sizeof chunk, &got), corelib::kTransportInvalidArgument);
    // The early read has already ended the handle, so even a write of exactly the announced length
    // comes too late.
    EXPECT_EQ(corelib::transportWriteBody(handle, ten.data(), 10), corelib::kTransportInvalidArgument);
    corelib::transportCloseRequest(handle);
    handle = streamOpen(plainTarget(peer.port(), "/fixed"), 10, &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(corelib::transportWriteBody(handle, ten.data(), 10), 0);
    // The code differs from that of the eleven-byte write above. There the body was still open and
    // the piece too long; here ten of ten bytes are sent and no further write is in turn.
    EXPECT_EQ(corelib::transportWriteBody(handle, "x", 1), corelib::kTransportInvalidArgument);
    corelib::transportCloseRequest(handle);

    EXPECT_EQ(corelib::transportWriteBody(nullptr, "x", 1), corelib::kTransportInvalidArgument);
    // A GET has no body to stream, and bytes given with the open must match the announced length.
    corelib::TransportBody body;
    body.contentLength = 5;
    EXPECT_EQ(corelib::transportOpenRequest(corelib::kTransportGet, plainTarget(peer.port(), "/"), {}, body, &handle,
                                            "", 20, nullptr),
              corelib::kTransportInvalidArgument);
    // The announced length is still 5 from the case before, while "four" has 4 bytes.
    body.bytes = "four";
    EXPECT_EQ(corelib::transportOpenRequest(corelib::kTransportPost, plainTarget(peer.port(), "/"), {}, body, &handle,
                                            "", 20, nullptr),
              corelib::kTransportInvalidArgument);
    // Of the negative lengths, -1 has a meaning (chunked) and -2 has to be refused. The bytes are
    // cleared so that the length is the sole reason for the refusal.
    body.contentLength = -2;
    body.bytes.clear();
    EXPECT_EQ(corelib::transportOpenRequest(corelib::kTransportPost, plainTarget(peer.port(), "/"), {}, body, &handle,
                                            "", 20, nullptr),
              corelib::kTransportInvalidArgument);
}

// The peer gives up after its first thousand or more body bytes and closes the connection. The
// sender learns of it in some later write, not necessarily the next one, since the system's socket
// buffers keep taking bytes for a while.
TEST(RuntimeHttpStreaming, APeerClosingMidBodyFailsTheWrite)
{
    vqtest::TempDir dir("vq-http-stream");
    StreamPeer peer(dir.path());
    // 256 MiB, or 4096 pieces of 65536 bytes. That is far more than socket buffers hold, so the
    // broken connection has to show before the whole body is handed over.
    const std::int64_t announced = std::int64_t{256} << 20;
    int code = -1;
    corelib::TransportRequestHandle* handle = streamOpen(plainTarget(peer.port(), "/close-mid"), announced, &code);
    ASSERT_EQ(code, 0);
    const std::string piece = streamPattern(65536, 1);
    int written = 0;
    std::int64_t sent = 0;
    // The length is checked first, so the loop cannot write past the announced end, which would
    // give a different error from the one looked for. It leaves at the first write that does not
    // answer 0.
    while (sent < announced && (written = corelib::transportWriteBody(handle, piece.data(), piece.size())) == 0)
        sent += static_cast<std::int64_t>(piece.size());
    EXPECT_EQ(written, corelib::kTransportSendFailed);
    EXPECT_LT(sent, announced);
    // After a failed send the handle refuses more data without trying the connection again, and
    // closing it still succeeds.
    EXPECT_EQ(corelib::transportWriteBody(handle, piece.data(), piece.size()), corelib::kTransportInvalidArgument);
    EXPECT_EQ(corelib::transportCloseRequest(handle), 0);
}

// Before a streamed body the transport sends an empty POST as a probe, and repeats or redirects
// are settled with it. The body can be sent just once, as the transport is handed it piece by
// piece, so the open returns when the final server and path are known.
TEST(RuntimeHttpStreaming, RepeatsRequestsTheServerAsksAgainForAndFollowsTheProbesRedirect)
{
    vqtest::TempDir dir("vq-http-stream");
    StreamPeer peer(dir.path());
    int code = -1;
    // The first two probes are answered "ask again": the third goes through, and the body follows once.
    corelib::TransportRequestHandle* handle = streamOpen(plainTarget(peer.port(), "/bypass"), 3, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(corelib::transportWriteBody(handle, "abc", 3), 0);
    int last = 0;
    // Here the whole line is compared, count included: the peer is new, probes 1 and 2 were told
    // to ask again and probe 3 was let through. A body sent along with an earlier attempt would
    // have been answered with a summary too soon.
    EXPECT_EQ(streamReadAll(handle, &last),
              streamSummary("/bypass", "abc", "te=- cl=3 ct=application/x-test x=yes") + " probes=3");
    EXPECT_EQ(last, corelib::kTransportEndOfData);
    corelib::transportCloseRequest(handle);

    // A server that never stops asking is left after ten replies.
    handle = streamOpen(plainTarget(peer.port(), "/bypass-forever"), 3, &code);
    EXPECT_EQ(code, corelib::kTransportBypassLoop);
    // A failed open leaves nothing to close.
    EXPECT_EQ(handle, nullptr);

    // The probe's redirect is followed before any body byte goes out.
    handle = streamOpen(plainTarget(peer.port(), "/moved"), 2, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(corelib::transportWriteBody(handle, "hi", 2), 0);
    const std::string reply = streamReadAll(handle, &last);
    // The summary names the path the body arrived at, so "/landed" proves that the real request
    // went to the new place. The count is cut off, as it includes the probes of the cases above.
    EXPECT_EQ(reply.substr(0, reply.find(" probes=")),
              streamSummary("/landed", "hi", "te=- cl=2 ct=application/x-test x=yes"));
    corelib::transportCloseRequest(handle);
}

// Steps the peer through its reply with three gates and checks after each step what a read that
// does not wait answers. The gates replace sleeps, so the order of events does not hang on timing.
TEST(RuntimeHttpStreaming, ReadsWithoutBlockingAcrossPartsOfLinesAndChunks)
{
    vqtest::TempDir dir("vq-http-stream");
    StreamPeer peer(dir.path());
    int code = -1;
    corelib::TransportRequestHandle* handle = streamOpen(plainTarget(peer.port(), "/gated"), -1, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(corelib::transportWriteBody(handle, "gated body", 10), 0);
    // The length 0 ends the body, whatever the pointer is; the upload test above does the same
    // with null.
    ASSERT_EQ(corelib::transportWriteBody(handle, "", 0), 0);

    char chunk[64];
    std::size_t got = 0;
    corelib::TransportReplyInfo info;
    // The argument false makes the read return at once. The buffer, the count and the reply info
    // are shared between calls, so got has to be used before the next one.
    const auto readNow = [&] {
        return corelib::transportReadResponse(handle, chunk, sizeof chunk, &got, false, &info);
    };
    // Nothing is sent before the test lets the peer go on.
    EXPECT_EQ(readNow(), corelib::kTransportNoData);
    // No head has been read yet, so there is no status to report.
    EXPECT_EQ(info.status, 0);
    // Part of a header line arrives: the reads keep it and still answer that nothing is there.
    peer.raiseFlag("head");
    // Opening a named pipe for writing waits until the peer has opened it for reading, so the peer
    // is known to have reached the gate. Whether its half line "Transfer-Enc" has arrived by now
    // does not matter, since both cases have to give the same answer.
    EXPECT_EQ(readNow(), corelib::kTransportNoData);
    peer.raiseFlag("rest");
    std::string body;
    int last = corelib::kTransportNoData;
    // One read cannot bring the whole summary: with a single probe it is 71 bytes long and the
    // buffer holds 64. The calls are therefore repeated and their pieces joined.
    EXPECT_TRUE(vqtest::eventually([&] {
        last = readNow();
        if (last == 0)
            body.append(chunk, got);
        // Stops on an end or error code, or once the summary's last field has begun. Waiting for
        // the end code instead would not work, as the peer holds the closing chunk back until the
        // third gate.
        return last != corelib::kTransportNoData && last != 0 ? true : body.find("probes=") != std::string::npos;
    }));
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(body.substr(0, body.find(" probes=")),
              streamSummary("/gated", "gated body", "te=chunked cl=- ct=application/x-test x=yes"));
    // The last chunk is held back: no byte, and the handle stays usable.
    EXPECT_EQ(readNow(), corelib::kTransportNoData);
    peer.raiseFlag("end");
    // The closing chunk needs a moment to arrive, so "no data" is polled away. The code that ends
    // the wait is kept in last and checked next.
    EXPECT_TRUE(vqtest::eventually([&] { return (last = readNow()) != corelib::kTransportNoData; }));
    EXPECT_EQ(last, corelib::kTransportEndOfData);
    EXPECT_EQ(corelib::transportCloseRequest(handle), 0);
}

// Sends the same 3 MiB along three routes, each with a fixed length and chunked: TLS straight to
// the peer, TLS by way of the proxy, and plain HTTP by way of the proxy.
TEST(RuntimeHttpStreaming, StreamsOverTlsDirectlyAndThroughAProxy)
{
    vqtest::TempDir dir("vq-http-stream");
    vqtest::LocalTlsFiles files(dir.path());
    StreamPeer plain(dir.path());
    StreamPeer secure(dir.path(), files.certificate(), files.key());
    corelib_test::TinyProxy proxy(dir.path());
    // The targets below hold a pointer to this verifier, so it has to live until the last upload.
    const corelib::TlsChainVerifier testRoots(files.ca());
    const std::string all = streamPattern(3 << 20, 9);
    // The first pair is for the server and stays empty, the second pair is for the proxy.
    const corelib::TransportCredentials proxyUser{"", "", "proxyuser", "proxysecret"};

    // Sends the body in pieces of 100000 bytes, chunked or with its length, and answers the peer's summary.
    const auto upload = [&](const corelib::TransportTarget& target, bool chunked, int* opened) {
        SCOPED_TRACE(target.path + (target.proxyHost.empty() ? " direct" : " proxied") + (chunked ? " chunked" : ""));
        corelib::TransportBody body;
        body.contentLength = chunked ? -1 : static_cast<std::int64_t>(all.size());
        corelib::TransportRequestHandle* handle = nullptr;
        *opened =
            corelib::transportOpenRequest(corelib::kTransportPost, target, proxyUser, body, &handle, "", 20, nullptr);
        // An empty string matches no summary, so a failed open also fails the comparison at the
        // caller, which finds the reason in opened.
        if (*opened != 0)
            return std::string();
        // 3145728 bytes make 31 full pieces and a last one of 45728, which is why the length is
        // limited to what remains.
        for (std::size_t at = 0; at < all.size(); at += 100000)
            EXPECT_EQ(
                corelib::transportWriteBody(handle, all.data() + at, std::min<std::size_t>(100000, all.size() - at)),
                0);
        if (chunked)
            EXPECT_EQ(corelib::transportWriteBody(handle, nullptr, 0), 0);
        int last = 0;
        std::string reply = streamReadAll(handle, &last);
        EXPECT_EQ(last, corelib::kTransportEndOfData);
        corelib::transportCloseRequest(handle);
        // Cut before the content type, since this upload sets none. Path, length, checksum, coding
        // and announced length remain to be compared.
        return reply.substr(0, reply.find(" ct="));
    };

    corelib::TransportTarget direct;
    direct.host = "localhost";
    direct.port = secure.port();
    direct.path = "/tls";
    direct.verifier = &testRoots;
    // A copy of the direct target, verifier included: the certificate is still checked against
    // "localhost" and not against the proxy's address.
    corelib::TransportTarget tunnel = direct;
    tunnel.proxyHost = "127.0.0.1";
    tunnel.proxyPort = proxy.port();
    corelib::TransportTarget forwarded = plainTarget(plain.port(), "/forwarded");
    forwarded.proxyHost = "127.0.0.1";
    forwarded.proxyPort = proxy.port();
    int opened = -1;
    // Waits for the proxy to listen.
    EXPECT_TRUE(vqtest::eventually([&] {
        // The reply is dropped here, as just the open's code matters. A different failure also
        // ends the wait and then shows in the comparisons below.
        upload(forwarded, false, &opened);
        return opened != corelib::kTransportProxyConnectFailed;
    }));
    for (const bool chunked : {false, true})
    {
        const std::string fields = chunked ? "te=chunked cl=-" : "te=- cl=" + std::to_string(all.size());
        EXPECT_EQ(upload(direct, chunked, &opened), streamSummary("/tls", all, fields));
        EXPECT_EQ(upload(tunnel, chunked, &opened), streamSummary("/tls", all, fields));
        EXPECT_EQ(upload(forwarded, chunked, &opened), streamSummary("/forwarded", all, fields));
        // Holds the code of the last upload alone; a failed open in the two before it would
        // already show as an empty summary.
        EXPECT_EQ(opened, 0);
    }
}

}  // namespace
