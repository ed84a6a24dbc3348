// Tests of HTTP GET against a scripted server thread on 127.0.0.1 (bytes and pauses, then a
// close or a connection held open): where the body begins, the text and file results, the
// ends of a transfer (close, declared length, full text, idle time-out, header cap), the
// requests refused before sending, a file that cannot take the body, and the socket-layer
// start-up reference every call gives back.
#include "net/http_get.h"

#include "net/http_response.h"
#include "net/socket_layer.h"
#include "platform/clock.h"
#include "testing/file_size_limit.h"
#include "platform/loopback_listener_testlib.h"
#include "testing/scratch_folder.h"
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tdl {
namespace {

using testing::ScratchFolder;

using namespace std::string_literals;

// One thing the server does after it has read the request: send bytes, then pause.
struct ServerStep {
    std::string bytes;
    int pauseMs = 0;
};

enum class Ending { CLOSE, HOLD_OPEN };

// Accepts one connection, reads the request (up to its blank line), plays the steps and
// then closes or holds the connection until the client closes it. Every wait is bounded.
class ScriptedServer {
  public:
    ScriptedServer(std::vector<ServerStep> steps, Ending ending)
        : steps(std::move(steps)), ending(ending) {
        listener = tdl::testing::listenOnLoopback(&port);
        worker = std::thread([this] { serve(); });
    }
    ~ScriptedServer() { finish(); }

    // Stops the server (a connection still waiting is still counted) and waits for it.
    void finish() {
        stop = true;
        if (worker.joinable()) worker.join();
        if (listener >= 0) closeSocket(listener);
        listener = -1;
    }

    uint16_t port = 0;
    std::atomic<bool> connected{false};
    std::string request; // read once finish() has returned

  private:
    void serve() {
        const double giveUp = monotonicMilliseconds() + 10000;
        int32_t client = -1;
        while (client < 0 && monotonicMilliseconds() < giveUp) {
            const bool last = stop;
            if (waitForSocket(listener, true, 20) == 1) client = acceptOnSocket(listener, nullptr);
            if (last) break;
        }
        if (client < 0) return;
        connected = true;
        char chunk[4096];
        while (request.find("\r\n\r\n") == std::string::npos && monotonicMilliseconds() < giveUp) {
            if (waitForSocket(client, true, 20) != 1) continue;
            const int64_t got = receiveOnSocket(client, chunk, sizeof chunk, nullptr);
            if (got <= 0) break;
            request.append(chunk, static_cast<size_t>(got));
        }
        for (const ServerStep& step : steps) {
            if (!step.bytes.empty() && sendOnSocket(client, step.bytes.data(), step.bytes.size()) !=
                                           static_cast<int64_t>(step.bytes.size()))
                break;
            if (step.pauseMs > 0) sleepMilliseconds(static_cast<uint32_t>(step.pauseMs));
        }
        if (ending == Ending::HOLD_OPEN) {
            // Until the client closes its end (or is gone), whatever it still sends ignored.
            while (!stop && monotonicMilliseconds() < giveUp) {
                if (waitForSocket(client, true, 20) != 1) continue;
                if (receiveOnSocket(client, chunk, sizeof chunk, nullptr) <= 0) break;
            }
        }
        closeSocket(client);
    }

    std::vector<ServerStep> steps;
    Ending ending;
    int32_t listener = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

const std::string REQUEST_FOR_X = "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n"
                                  "Connection: Close\r\nUser-Agent: Tindrel\r\n\r\n";
const std::string OK = "HTTP/1.1 200 OK\r\n";

// The call's time-out in the table below; the scripts' pauses add up to far less, and a
// transfer that ends on its own takes well under 0.7 of it even in the slowest tree.
constexpr int TIMEOUT_MS = 2000;

struct Transfer {
    const char* name;
    std::vector<ServerStep> steps;
    Ending ending;
    int32_t n;          // the text's limit
    std::string text;   // httpGetToString's result
    bool textWaitsOut;  // the text call ends by the idle time-out
    int32_t fileResult; // httpGetToFile's result
    std::string file;   // the file's bytes afterwards
    int fileError;      // the last error after a failed file call (0: not checked)
};

const std::vector<Transfer>& transfers() {
    // clang-format off
    static const std::vector<Transfer> table = {
        // Where the header ends, whatever the line ends and however the bytes are cut.
        {"bare line feeds", {{"HTTP/1.1 200 OK\nServer: s\n\nabc"}}, Ending::CLOSE,
         100, "abc", false, 1, "abc", 0},
        {"CR LF pairs", {{OK + "Server: s\r\n\r\nabc"}}, Ending::CLOSE,
         100, "abc", false, 1, "abc", 0},
        {"blank line split over two sends", {{OK + "\r", 30}, {"\nabc"}}, Ending::CLOSE,
         100, "abc", false, 1, "abc", 0},
        {"header and body in pieces", {{OK + "X-A: 1", 20}, {"\r\n\r\nab", 20}, {"c"}},
         Ending::CLOSE, 100, "abc", false, 1, "abc", 0},
        {"the status line is not read", {{"HTTP/1.1 404 Not Found\r\n\r\nmissing"}},
         Ending::CLOSE, 100, "missing", false, 1, "missing", 0},
        // The text's own limits: n characters, the first zero byte; the file takes all.
        {"text of 3 from 6 bytes", {{OK + "\r\nabcdef"}}, Ending::CLOSE,
         3, "abc", false, 1, "abcdef", 0},
        {"zero byte in the body", {{OK + "\r\nab\0cd"s}}, Ending::CLOSE,
         100, "ab", false, 1, "ab\0cd"s, 0},
        {"empty body", {{OK + "\r\n"}}, Ending::CLOSE,
         100, "", false, 1, "", 0},
        // A declared length ends the transfer, held open or not, and cuts what follows.
        {"Content-Length, held open", {{OK + "Content-Length: 3\r\n\r\nabc"}}, Ending::HOLD_OPEN,
         100, "abc", false, 1, "abc", 0},
        {"Content-Length over two sends", {{OK + "content-length:5\r\n\r\nab", 20}, {"cde"}},
         Ending::HOLD_OPEN, 100, "abcde", false, 1, "abcde", 0},
        {"Content-Length: 0", {{OK + "Content-Length: 0\r\n\r\n"}}, Ending::HOLD_OPEN,
         100, "", false, 1, "", 0},
        {"bytes past Content-Length", {{OK + "Content-Length: 3\r\n\r\nabcdef"}}, Ending::CLOSE,
         100, "abc", false, 1, "abc", 0},
        {"closed before Content-Length", {{OK + "Content-Length: 10\r\n\r\nabc"}}, Ending::CLOSE,
         100, "abc", false, 0, "abc", HTTP_ERROR_BODY_CUT_SHORT},
        {"Transfer-Encoding overrides Content-Length",
         {{OK + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n"}},
         Ending::CLOSE, 100, "3\r\nabc\r\n0\r\n\r\n", false, 1, "3\r\nabc\r\n0\r\n\r\n", 0},
        // A reply whose header never ends, whatever came before the close, is cut short.
        {"closed before any byte", {}, Ending::CLOSE,
         100, "", false, 0, "", HTTP_ERROR_BODY_CUT_SHORT},
        {"closed inside the status line", {{"HTTP/1.1 2"}}, Ending::CLOSE,
         100, "", false, 0, "", HTTP_ERROR_BODY_CUT_SHORT},
        {"closed before the blank line", {{OK + "Server: s\r\n"}}, Ending::CLOSE,
         100, "", false, 0, "", HTTP_ERROR_BODY_CUT_SHORT},
        {"header dripped, then closed",
         {{"HTTP/1.1 200 OK\r", 20}, {"\nX-A", 20}, {": 1\r\n", 20}, {"X-B: 2\r\n", 20}},
         Ending::CLOSE, 100, "", false, 0, "", HTTP_ERROR_BODY_CUT_SHORT},
        // A server that never closes: the text ends once full, otherwise the idle time-out.
        {"never closes", {{OK + "\r\nabc"}}, Ending::HOLD_OPEN,
         100, "abc", true, 0, "abc", HTTP_ERROR_TIMED_OUT},
        {"stalls in the header", {{OK + "X-A: 1\r\n"}}, Ending::HOLD_OPEN,
         100, "", true, 0, "", HTTP_ERROR_TIMED_OUT},
        {"full text, held open", {{OK + "\r\nabcdef"}}, Ending::HOLD_OPEN,
         3, "abc", false, 0, "abcdef", HTTP_ERROR_TIMED_OUT},
        {"text of 0, held open", {{OK + "\r\nabc"}}, Ending::HOLD_OPEN,
         0, "", false, 0, "abc", HTTP_ERROR_TIMED_OUT},
        {"zero byte ends the text, held open", {{OK + "\r\nab\0cd"s}}, Ending::HOLD_OPEN,
         100, "ab", false, 0, "ab\0cd"s, HTTP_ERROR_TIMED_OUT},
        // A header without end is cut off at 1 MiB, long before the server stops.
        {"endless header", {{OK + "X-A: " + std::string(HTTP_HEADER_LIMIT, 'a')}},
         Ending::HOLD_OPEN, 100, "", false, 0, "", HTTP_ERROR_HEADER_TOO_LONG},
    };
    // clang-format on
    return table;
}

class HttpGetTest : public ::testing::Test {
  protected:
    ScratchFolder scratch;
};

// Expects the call to have ended by the idle time-out, or well before it.
void expectDuration(double elapsedMs, bool waitsOut) {
    if (waitsOut)
        EXPECT_GE(elapsedMs, TIMEOUT_MS);
    else
        EXPECT_LT(elapsedMs, TIMEOUT_MS * 0.7);
}

TEST_F(HttpGetTest, TransfersEndAndStoreTheBodyAsTheResponseDecides) {
    const StringValue host("127.0.0.1");
    const StringValue path("/x");
    for (const Transfer& row : transfers()) {
        SCOPED_TRACE(row.name);
        const int32_t references = netStartupCount;
        {
            ScriptedServer server(row.steps, row.ending);
            const double start = monotonicMilliseconds();
            const StringValue text = httpGetToString(host, path, server.port, row.n, TIMEOUT_MS);
            expectDuration(monotonicMilliseconds() - start, row.textWaitsOut);
            server.finish();
            EXPECT_EQ(std::string(text.buf, static_cast<size_t>(text.length)), row.text);
            EXPECT_EQ(server.request, REQUEST_FOR_X);
            EXPECT_EQ(netStartupCount, references);
        }
        {
            ScriptedServer server(row.steps, row.ending);
            const std::string file = scratch.at("body.bin");
            const double start = monotonicMilliseconds();
            EXPECT_EQ(httpGetToFile(host, path, server.port, StringValue(file.c_str()), TIMEOUT_MS),
                      row.fileResult);
            if (row.fileError != 0) {
                EXPECT_EQ(getNetLastError(), row.fileError);
            }
            expectDuration(monotonicMilliseconds() - start, row.fileError == HTTP_ERROR_TIMED_OUT);
            server.finish();
            EXPECT_EQ(scratch.read("body.bin"), row.file);
            EXPECT_EQ(server.request, REQUEST_FOR_X);
            EXPECT_EQ(netStartupCount, references);
        }
    }
}

TEST_F(HttpGetTest, LongBodyGrowsTheTextWithoutReservingTheLimit) {
    std::string body(300000, 'x');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 23);
    for (const int32_t n : {INT32_MAX, 300000, 123457}) {
        ScriptedServer server({{OK + "\r\n" + body}}, Ending::CLOSE);
        const StringValue text =
            httpGetToString(StringValue("127.0.0.1"), StringValue("/x"), server.port, n, 5000);
        const size_t expected = std::min<size_t>(body.size(), static_cast<size_t>(n));
        ASSERT_EQ(text.length, static_cast<int32_t>(expected));
        EXPECT_EQ(std::string(text.buf, expected), body.substr(0, expected));
        // Grown by doubling: never more than twice what is held.
        EXPECT_LE(text.capacity, 2 * expected + 32);
    }
}

TEST_F(HttpGetTest, CallerBufferTakesOneByteLessThanItsSize) {
    ScriptedServer server({{OK + "\r\nabcdef"}}, Ending::CLOSE);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(httpGet("127.0.0.1", "/x", server.port, nullptr, buffer, 4, TIMEOUT_MS), 1);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
}

TEST_F(HttpGetTest, RequestsThatWouldChangeTheirLinesAreNeverSent) {
    struct Refused {
        const char* name;
        std::string host, path, fileName;
    };
    const std::vector<Refused> rows = {
        {"CR LF in the path", "127.0.0.1", "/x\r\nX-Injected: 1", ""},
        {"LF in the path", "127.0.0.1", "/x\nX-Injected: 1", ""},
        {"CR in the host", "127.0.0.1\rX-Injected: 1", "/x", ""},
        {"zero byte in the path", "127.0.0.1", "/x\0/y"s, ""},
        {"zero byte in the host", "127.0.0.1\0evil"s, "/x", ""},
        {"memory-file target", "127.0.0.1", "/x", "mem://       3.  12345678"},
    };
    for (const Refused& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server({{OK + "\r\nabc"}}, Ending::CLOSE);
        const int32_t references = netStartupCount;
        StringValue host, path;
        for (const char c : row.host)
            stringAppendChar(host, c);
        for (const char c : row.path)
            stringAppendChar(path, c);
        if (row.fileName.empty()) {
            EXPECT_EQ(httpGetToString(host, path, server.port, 100, TIMEOUT_MS).length, 0);
            EXPECT_EQ(httpGetToFile(host, path, server.port,
                                    StringValue(scratch.at("body.bin").c_str()), TIMEOUT_MS),
                      0);
            EXPECT_FALSE(std::filesystem::exists(scratch.at("body.bin")));
        } else {
            EXPECT_EQ(httpGetToFile(host, path, server.port, StringValue(row.fileName.c_str()),
                                    TIMEOUT_MS),
                      0);
        }
        server.finish();
        EXPECT_FALSE(server.connected);
        EXPECT_EQ(netStartupCount, references);
    }
    // A negative text length asks for nothing.
    ScriptedServer server({{OK + "\r\nabc"}}, Ending::CLOSE);
    EXPECT_EQ(
        httpGetToString(StringValue("127.0.0.1"), StringValue("/x"), server.port, -1, TIMEOUT_MS)
            .length,
        0);
    server.finish();
    EXPECT_FALSE(server.connected);
}

TEST_F(HttpGetTest, FailedConnectionGivesBackTheReferenceAndSparesOtherSockets) {
    // The game's own reference and socket, which the call must leave as they are.
    ASSERT_TRUE(netStartup());
    const int gameSocket = netOpenUdp(0);
    ASSERT_GE(gameSocket, 0);
    // A port nobody listens on: bound, then released.
    uint16_t deadPort = 0;
    const int32_t probe = tdl::testing::listenOnLoopback(&deadPort);
    ASSERT_GE(probe, 0);
    closeSocket(probe);

    EXPECT_EQ(httpGetToFile(StringValue("127.0.0.1"), StringValue("/x"), deadPort,
                            StringValue(scratch.at("body.bin").c_str()), TIMEOUT_MS),
              0);
    EXPECT_EQ(getNetLastError(), SOCKET_ERROR_REFUSED);
    // The file was made before connecting, and stays empty.
    EXPECT_TRUE(std::filesystem::exists(scratch.at("body.bin")));
    EXPECT_EQ(scratch.read("body.bin"), "");
    EXPECT_EQ(netStartupCount, 1);
    EXPECT_NE(socketTable[gameSocket].socket, -1);
    netCloseSocket(gameSocket);
    netShutdown();
}

TEST_F(HttpGetTest, FileThatCannotTakeTheBodyIsAFailure) {
    const std::string body(64 * 1024, 'b');
    ScriptedServer server({{OK + "\r\n" + body}}, Ending::CLOSE);
    const std::string file = scratch.at("body.bin");
    const uint16_t port = server.port;
    // The child's writes stop at 8 KiB, as on a full disk.
    EXPECT_TRUE(tdl::testing::runUnderFileSizeLimit(8 * 1024, [&] {
        return httpGetToFile(StringValue("127.0.0.1"), StringValue("/x"), port,
                             StringValue(file.c_str()), TIMEOUT_MS) == 0;
    }));
    server.finish();
    EXPECT_TRUE(server.connected);
    EXPECT_LE(scratch.read("body.bin").size(), 8u * 1024);
}

TEST(HttpPortTest, LowSixteenBitsOr80) {
    const struct {
        int32_t given;
        uint16_t used;
    } rows[] = {{0, 80},        {65536, 80}, {-65536, 80}, {8080, 8080}, {65536 + 8080, 8080},
                {65535, 65535}, {-1, 65535}};
    for (const auto& row : rows)
        EXPECT_EQ(httpPort(row.given), row.used) << row.given;
}

} // namespace
} // namespace tdl
