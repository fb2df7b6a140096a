// http_client_test.cpp - the client against peers that keep to a script.

#include "http/http_client.h"

#include "runtime/upnp_log.h"
#include "runtime/upnp_mem.h"
#include "runtime/upnp_shared.h"
#include "runtime/upnp_socket.h"
#include "server/server_rows.h"
#include "support/failing_heap.h"
#include "support/socket_pair.h"
#include "support/work_folder.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using std::bind;
using std::chrono::steady_clock;
using std::literals::operator""ms;
using std::literals::operator""s;
using std::placeholders::_1;

namespace {

using Call = std::function<int32_t(int32_t)>;

constexpr bool STAYS = false;

// A listener on a free port, which the kernel picks.
struct Listener {
    explicit Listener(int backlog = 8) : fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address = {};
        socklen_t   size = sizeof(address);

        EXPECT_EQ(listen(fd, backlog), 0);
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        close(fd);
    }
    std::string host() const
    {
        return "127.0.0.1:" + std::to_string(port);
    }
    std::string url(const std::string &path) const
    {
        return "http://" + host() + path;
    }
    int      fd;
    uint16_t port;
};

// Takes one connection, reads up to a text, answers, and reads on until the
// client closes: a client that does not close hangs the test.
struct Peer : Listener {
    explicit Peer(const std::string &answer, bool closes = true,
                  const std::string &until = "\r\n\r\n")
        : thread([=, this] {
              int  fd_in = accept(fd, nullptr, nullptr);
              bool answered = false;
              char buffer[4096];

              for (ssize_t got;
                   (got = recv(fd_in, buffer, sizeof(buffer), 0)) > 0;) {
                  received.append(buffer, static_cast<size_t>(got));
                  if (answered || received.find(until) == received.npos)
                      continue;
                  answered = true;
                  send(fd_in, answer.data(), answer.size(), MSG_NOSIGNAL);
                  if (closes)
                      shutdown(fd_in, SHUT_WR);
              }
              close(fd_in);
          })
    {
    }
    ~Peer()
    {
        request();
    }
    // What the client sent until it closed.
    std::string request()
    {
        if (thread.joinable())
            thread.join();
        return received;
    }
    std::string received;
    std::thread thread;
};

// Holds each test to the descriptors that it began with.
struct Client : WorkFolder {
    void SetUp() override
    {
        WorkFolder::SetUp();
        HTTP_make_user_agent_settable();
        HTTP_set_default_user_agent("Agent/1");
        fds = names("/proc/self/fd").size();
    }
    void TearDown() override
    {
        HTTP_set_connection_timeout(30);
        EXPECT_EQ(names("/proc/self/fd").size(), fds);
        WorkFolder::TearDown();
    }
    size_t fds;
};

std::string take(UpnpString *text)
{
    std::string copy =
        text ? std::string(text->buffer, text->length) : "(none)";
    upnp_string_free(text);
    return copy;
}

// Descriptors that a child program would inherit.
size_t inherited()
{
    size_t count = 0;
    for (const auto &name : WorkFolder::names("/proc/self/fd"))
        count += fcntl(std::stoi(name), F_GETFD) == 0;
    return count;
}

// Whether a text is in what a call logs.
bool logs(const std::function<void()> &call, const std::string &text)
{
    testing::internal::CaptureStdout();
    upnp_log_set_sources(LOG_HTTP);
    call();
    upnp_log_set_sources(0);
    return testing::internal::GetCapturedStdout().find(text) != text.npos;
}

// What a call sends on a socket, with its result in front.
std::string sent_by(const Call &call)
{
    SocketPair  pair;
    std::string result = std::to_string(call(pair.own)) + " ";

    return result + SocketPair::waiting(pair.peer);
}

}

TEST_F(Client, RequestsAreWrittenToTheByte)
{
    static const char url[] = "http://h:80/a/b?c";
    const std::string long_path = "http://h/" + std::string(2000, 'p');
    const std::string long_host = "http://" + std::string(300, 'h') + "/";
    const char *const none = nullptr;
    // clang-format off
    const struct {
        const char *why;
        Call        call;
        std::string expected;
    } cases[] = {
        { "GET", bind(HTTP_get_request, _1, url, none),
          "0 GET /a/b?c HTTP/1.1\r\nAccept: */*\r\nHost: h:80\r\n"
          "User-Agent: Agent/1\r\n\r\n" },
        { "an agent of its own, no path",
          bind(HTTP_head_request, _1, "http://ho", "User-Agent: x\r\n"),
          "0 HEAD / HTTP/1.1\r\nAccept: */*\r\nHost: ho\r\n"
          "User-Agent: x\r\n\r\n" },
        { "1.0", bind(HTTP_get_request_1_0, _1, url, "X: 1\r\n"),
          "0 GET /a/b?c HTTP/1.0\r\nAccept: */*\r\nHost: h:80\r\n"
          "User-Agent: Agent/1\r\nX: 1\r\n\r\n" },
        { "1.0, cut", bind(HTTP_get_request_1_0, _1, long_path.c_str(), ""),
          "0 GET /" + std::string(1018, 'p') },
        { "a cut host", bind(HTTP_get_request, _1, long_host.c_str(), ""),
          "0 GET / HTTP/1.1\r\nAccept: */*\r\nHost: " + std::string(255, 'h') +
          "\r\nUser-Agent: Agent/1\r\n\r\n" },
        { "SOAP", bind(HTTP_post_request, _1, url, "\"u#A\"", "abc"),
          "0 POST /a/b?c HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Agent/1\r\n"
          "Host: h:80\r\nSOAPACTION: \"u#A\"\r\n"
          "CONTENT-TYPE:  text/xml; charset=\"utf-8\"\r\n"
          "Content-Length: 3\r\n\r\n" },
        { "POST of nothing", bind(HTTP_post_header, _1, url, "a/b", 0, 0, none),
          "0 POST /a/b?c HTTP/1.1\r\nAccept: */*\r\nHost: h:80\r\n"
          "Connection: Close\r\nContent-Type: a/b\r\n"
          "User-Agent: Agent/1\r\n\r\n" },
        { "POST with all lines",
          bind(HTTP_post_header, _1, url, "a/b", 5000000000, 1, "X: 1\r\n"),
          "0 POST /a/b?c HTTP/1.1\r\nAccept: */*\r\nHost: h:80\r\n"
          "Connection: Keep-Alive\r\nContent-Type: a/b\r\n"
          "Content-Length: 5000000000\r\nExpect: 100-continue\r\n"
          "User-Agent: Agent/1\r\nX: 1\r\n\r\n" },
        { "no path",      bind(HTTP_post_request, _1, "http://ho", "", ""), "1 " },
        { "no type",      bind(HTTP_post_header, _1, url, none, 1, 0, ""),  "1 " },
        { "negative",     bind(HTTP_post_header, _1, url, "a", -1, 0, ""),  "1 " },
        { "8 characters", bind(HTTP_get_request, _1, "http://h", ""),       "1 " },
        { "upper case",   bind(HTTP_get_request, _1, "HTTP://h/a", ""),     "1 " },
        { "ftp",          bind(HTTP_get_request, _1, "ftp://host/a", ""),   "1 " },
        { "no url",       bind(HTTP_get_request, _1, none, ""),             "1 " },
    };
    // clang-format on
    for (const auto &c : cases)
        EXPECT_EQ(sent_by(c.call), c.expected) << c.why;
}

TEST_F(Client, LongPostHeadGoesOutInFullLengthWithZerosBehindItsCut)
{
    for (size_t size : { 900u, 2000u, 8071u, 8072u }) {
        std::string extra(size, 'x');
        std::string sent = sent_by(bind(HTTP_post_header, _1, "http://ho/",
                                        "a/b", 0, 0, extra.c_str()));
        std::string head = "0 POST / HTTP/1.1\r\nAccept: */*\r\nHost: ho\r\n"
                           "Connection: Close\r\nContent-Type: a/b\r\n"
                           "User-Agent: Agent/1\r\n" +
                           extra + "\r\n";
        size_t full = head.size();
        if (full - 2 > 1023)
            head = head.substr(0, 2 + 1023).append(full - 2 - 1023, '\0');
        EXPECT_EQ(sent, full - 2 < 8192 ? head : "1 ") << size;
    }
}

TEST_F(Client, FirstAgentWinsUntilItMayBeSetAgain)
{
    auto agent = [] {
        std::string sent = sent_by(bind(HTTP_get_request, _1, "http://h/", ""));
        size_t      start = sent.find("Agent: ") + 7;
        return sent.substr(start, sent.find('\r', start) - start);
    };
    HTTP_set_default_user_agent("Late/1");
    EXPECT_EQ(agent(), "Agent/1");
    HTTP_make_user_agent_settable();
    EXPECT_EQ(agent(), "qrConnect Quorel/6.0 DLNADOC/1.50");
    HTTP_set_default_user_agent("Late/1");
    EXPECT_EQ(agent(), "qrConnect Quorel/6.0 DLNADOC/1.50");
    HTTP_make_user_agent_settable();
    HTTP_set_default_user_agent(std::string(200, 'a').c_str());
    EXPECT_EQ(agent(), std::string(127, 'a'));
    HTTP_make_user_agent_settable();
    HTTP_set_default_user_agent(nullptr);
    EXPECT_EQ(agent(), "");
}

TEST_F(Client, OpenTakesHostAndPortAndDropsTheUser)
{
    Listener    listener;
    std::string port = std::to_string(listener.port);

    HTTP_set_connection_timeout(0);
    for (const std::string &url :
         { "http://" + listener.host(), "http://" + listener.host() + "/a@b:1",
           "http://user:secret@127.0.0.1:" + port + "/",
           "ftp://" + listener.host() + "/x",
           "http://127.0.0.1:" + std::to_string(listener.port + 65536) }) {
        int32_t socket = HTTP_open_ttl(url.c_str(), 3);
        EXPECT_GT(socket, 0) << url;
        upnp_close_socket(&socket);
        close(accept(listener.fd, nullptr, nullptr));
    }
}

TEST_F(Client, OpenSaysWhyItFails)
{
    std::string port = std::to_string(Listener().port);
    std::string refused = "http://127.0.0.1:" + port;
    const struct {
        const char *url, *line;
    } cases[] = {
        { nullptr, "No url specified" },
        { "gopher://h", "Malformed url: gopher://h" },
        { refused.c_str(), "Failed to connect to ip=127.0.0.1 on port=" },
    };
    for (int32_t seconds : { 0, 30 }) {
        HTTP_set_connection_timeout(seconds);
        EXPECT_EQ(HTTP_get_connection_timeout(), seconds);
        for (const auto &c : cases)
            EXPECT_TRUE(logs([&] { EXPECT_EQ(HTTP_open(c.url), -1); }, c.line));
    }
}

// A listener whose queue is full answers no connect.
TEST_F(Client, HangingConnectEndsAtItsTimeAndIsNotInherited)
{
    Listener listener(0);
    int32_t  in_queue = HTTP_open(listener.url("/").c_str());
    int32_t  old = HTTP_set_connection_timeout(1);

    EXPECT_EQ(old, 30);
    server::create_global_lock();
    shared::store(g_server_running, 1);
    std::string url = listener.url("/");
    size_t      before = inherited();
    auto        start = steady_clock::now();
    auto        opened = std::async(std::launch::async, HTTP_open, url.c_str());
    while (names("/proc/self/fd").size() < fds + 4 &&  // two for the connect
           opened.wait_for(0s) != std::future_status::ready)
        std::this_thread::yield();
    EXPECT_EQ(inherited(), before);
    EXPECT_EQ(opened.get(), -1);
    EXPECT_LT(steady_clock::now() - start, 1300ms);
    EXPECT_GT(steady_clock::now() - start, 900ms);
    shared::store(g_server_running, 0);
    server::remove_global_lock();
    upnp_close_socket(&in_queue);
}

TEST_F(Client, TalkGivesTheBodyWhateverTheStatusButFor404)
{
    static const struct {
        const char *why, *answer, *expected;
        bool        closes;
    } cases[] = {
        // clang-format off
        { "length", "200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "abc", STAYS },
        { "chunked", "200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
          "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde", STAYS },
        { "to the end", "200 OK\r\n\r\nabc", "abc", true },
        { "interim heads",
          "100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
          "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", "x", STAYS },
        { "not interim", "1\r\nContent-Length: 1\r\n\r\nx", "x", STAYS },
        { "interim alone", "100 Continue\r\n\r\n", "(none)", true },
        { "500", "500 Oh\r\nContent-Length: 3\r\n\r\nabc", "abc", STAYS },
        { "404", "404 NOT Found\r\nContent-Length: 3\r\n\r\nabc", "(none)",
          STAYS },
        { "cut off", "200 OK\r\nContent-Length: 9\r\n\r\nabc", "abc", true },
        { "no body", "200 OK\r\n\r\n", "(none)", true },
        { "half a head", "200 OK\r\nContent-Le", "(none)", true },
        // clang-format on
    };
    for (const auto &c : cases) {
        Peer peer("HTTP/1.1 "s + c.answer, c.closes);
        EXPECT_EQ(take(HTTP_get(peer.url("/d.xml").c_str())), c.expected)
            << c.why;
    }
    Peer mail("220 this is mail\r\n", STAYS), nothing("");
    EXPECT_EQ(take(HTTP_get(mail.url("/").c_str())), "(none)");
    EXPECT_EQ(take(HTTP_get(nothing.url("/").c_str())), "(none)");
    EXPECT_EQ(take(_HTTP_talk(3, "http://127.0.0.1", "", "", 0)), "(none)");
}

TEST_F(Client, PeerThatNeverAnswersIsLeftInTime)
{
    Peer        peer("", STAYS);
    std::string url = peer.url("/");
    auto        call = [&] {
        EXPECT_EQ(take(HTTP_get_with_timeout(url.c_str(), 50)), "(none)");
    };
    EXPECT_TRUE(logs(call, "received no header in HTTP_talk!"));
}

TEST_F(Client, SoapActionGoesToThePathOrBehindTheBase)
{
    static const struct {
        const char *base_path, *path, *target;
    } cases[] = {
        { "/dev/desc.xml", "/ctl", "/ctl" },
        { "/", "/ctl", "/ctl" },
        { "", "/ctl", "/ctl" },
        { "", "ctl", "/ctl" },
        { "/dev", "ctl", "/dev/ctl" },
        { "/dev/", "ctl", "/dev//ctl" },
    };
    for (const auto &c : cases) {
        Peer peer("HTTP/1.1 500 Fault\r\nContent-Length: 2\r\n\r\nok", STAYS,
                  "<body/>");
        EXPECT_EQ(take(HTTP_soap_action(peer.url(c.base_path).c_str(), c.path,
                                        "\"a#B\"", "<body/>")),
                  "ok");
        EXPECT_EQ(peer.request().find("POST "s + c.target + " HTTP/1.1\r\n"),
                  0u);
        EXPECT_TRUE(peer.request().ends_with("h: 7\r\n\r\n<body/>"));
    }
    EXPECT_EQ(take(HTTP_soap_action("http:", "/x", "", nullptr)), "(none)");
    EXPECT_EQ(take(HTTP_soap_action("http:", "/x", "", "")), "(none)");
}

TEST_F(Client, PostTellsWhetherAHeadCameAndLeavesTheAnswer)
{
    char    *answer = nullptr;
    uint32_t length = 7;
    {
        Peer peer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 No\r\n"
                  "Content-Length: 3\r\n\r\na\0b"s,
                  STAYS, "12345");
        EXPECT_EQ(HTTP_post(peer.url("/p").c_str(), "X: 1\r\n", "12345678", 5,
                            &answer, &length),
                  1);
        ASSERT_EQ(length, 3u);
        EXPECT_EQ(std::string(answer, length + 1), "a\0b\0"s);
        upnp_free_impl(answer);
        EXPECT_EQ(peer.request(),
                  "POST /p HTTP/1.1\r\nAccept: */*\r\nUser-Agent: Agent/1\r\n"
                  "Host: " +
                      peer.host() +
                      "\r\nCONTENT-TYPE: text/xml ; charset=\"utf-8\"\r\n"
                      "X: 1\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
                      "12345");
    }
    answer = nullptr;
    Peer empty("HTTP/1.1 200 OK\r\n\r\n", STAYS);
    EXPECT_EQ(HTTP_post(empty.url("/").c_str(), nullptr, nullptr, 0, &answer,
                        &length),
              1);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(length, 3u);
    for (const char *path : { "/", "" }) {  // no head, and no path
        Peer silent("");
        EXPECT_EQ(
            HTTP_post(silent.url(path).c_str(), "", "", 0, &answer, &length),
            0);
    }
}

TEST_F(Client, DownloadFillsANewFileAndResumesAnOldOne)
{
    // Each finds the file that the one before it has left. The head of a
    // resumed download has no empty line at its end.
    static const struct {
        const char *asked, *answer;
        int32_t     expected;
        const char *file;
    } cases[] = {
        { "Agent/1\r\n\r\n", "200 OK\r\nContent-Length: 3\r\n\r\nnew", 0,
          "new" },
        { "Agent/1\r\nRange: bytes=3-\r\n",
          "206 Partial\r\nConnection: close\r\n\r\n rest", 0, "new rest" },
        { "=8-\r\n", "500 Oh\r\nContent-Length: 5\r\n\r\n page", 0,
          "new rest page" },
        { "=13-\r\n", "200 OK\r\nContent-Length: 5\r\n\r\n cut", 14,
          "new rest page cut" },
    };
    for (const auto &c : cases) {
        Peer peer("HTTP/1.1 "s + c.answer, true, c.asked);
        EXPECT_EQ(HTTP_download_file(peer.url("/f").c_str(), "f"), c.expected);
        EXPECT_TRUE(peer.request().ends_with(c.asked)) << peer.request();
        EXPECT_EQ(get("f"), c.file);
    }
    EXPECT_EQ(HTTP_download_file("ftp:", "f"), 14);
    EXPECT_EQ(HTTP_download_file(nullptr, "f"), 14);
}

TEST_F(Client, UploadGives1ForMissingCredentialsOnly)
{
    static const struct {
        const char *answer;
        int32_t     expected;
        bool        is_error;
    } cases[] = {
        { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody", 0, false },
        { "HTTP/1.1 401 No\r\nContent-Length: 4\r\n\r\nbody", 1, true },
        { "HTTP/1.1 500 Oh\r\nContent-Length: 4\r\n\r\nbody", 0, true },
    };
    std::string content = std::string(10000, 'c') + "!";

    put("up", content);
    for (const auto &c : cases) {
        UpnpString *answer = nullptr;
        Peer        peer(c.answer, STAYS, "!");
        std::string url = peer.url("/u");
        auto        call = [&] {
            EXPECT_EQ(HTTP_post_file(url.c_str(), "Y: 2\r\n", "up", "X: 1\r\n",
                                            &answer),
                             c.expected);
        };
        EXPECT_EQ(logs(call, "POST returned an error URL=" + url), c.is_error);
        EXPECT_EQ(take(answer), "body");
        EXPECT_EQ(
            peer.request(),
            "POST /u HTTP/1.1\r\nAccept: */*\r\nX: 1\r\nHost: " + peer.host() +
                "\r\nContent-Length: 10001\r\nY: 2\r\n"
                "User-Agent: Agent/1\r\n\r\n" +
                content);
    }
    Peer silent("", true, "!");
    EXPECT_EQ(HTTP_post_file(silent.url("").c_str(), "User-Agent: x\r\n", "up",
                             "", nullptr),
              0);
    EXPECT_EQ(silent.request().find("POST / HTTP/1.1\r\n"), 0u);
    EXPECT_EQ(silent.request().find("Agent/1"), std::string::npos);
    EXPECT_EQ(HTTP_post_file("http://h/", "", "missing", "", nullptr), 0);
    EXPECT_EQ(HTTP_post_file("ftp://h/", "", "up", "", nullptr), 0);
    EXPECT_EQ(HTTP_post_file("http://h/", nullptr, "up", "", nullptr), 0);
}

TEST(HeaderResponse, IsTheNumberBehindTheFirstBlank)
{
    static const struct {
        const char *head;
        int32_t     status;
    } cases[] = {
        { nullptr, 500 },         { "", 500 },           { "HTTP/1.1", 500 },
        { " 204", 204 },          { "ICY 200 OK", 200 }, { "HTTP/1.1 x", 0 },
        { "HTTP/1.1  206", 206 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(HTTP_parse_header_response(c.head), c.status);
}

TEST_F(Client, SurvivesEveryFailingAllocation)
{
    static constexpr char answer[] =
        "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody";
    put("up", "file");
    static const std::function<void(const char *)> calls[] = {
        [](const char *url) { upnp_string_free(HTTP_get(url)); },
        [](const char *url) { HTTP_post_file(url, "", "up", "", nullptr); },
        [](const char *url) { HTTP_post(url, "", "", 0, nullptr, nullptr); },
    };
    for (const auto &call : calls)
        for_each_failing_allocation([&] {
            Peer peer(answer);
            call(peer.url("/").c_str());
            shutdown(peer.fd, SHUT_RDWR);  // for a client that never came
        });
}
