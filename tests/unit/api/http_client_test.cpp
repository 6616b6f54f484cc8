/*
 * Exercises HttpClient against local servers: FakeServer for ordinary answers with scripted
 * delays, cuts and holds, and the raw loopback servers for byte-exact answers and for connections
 * closed while being reused. Helpers build GET and POST requests with a 10 s whole-exchange limit,
 * swap an environment variable for one test and record what a BodySink receives. The tests cover
 * the headers and bodies sent, multipart forms and files, refused requests, the three kinds of
 * outcome, time-outs, sinks, redirects, proxies, threads, and when a request may be sent a second
 * time.
 */
#include "api/http_client.hpp"

#include "api/request_logger.hpp"
#include "support/fake_server.hpp"
#include "support/log_capture.hpp"
#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace quillbird::api {
namespace {

using namespace std::chrono_literals;
using testing::Answer;
using testing::FakeServer;
using ::testing::HasSubstr;
using testing::RawConnection;
using testing::RawServer;

// Every request starts with a 10 s whole-exchange limit; tests that probe time-outs replace it.
HttpRequest get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeouts = Timeouts::whole_exchange(10s);
    return request;
}

HttpRequest post(std::string url)
{
    // Same as get except for the method; the body is left for the test to set.
    HttpRequest request = get(std::move(url));
    request.method = Method::Post;
    return request;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value)
        : name_(name)
    {
        // When the name was not set before, old_ stays empty, so the destructor unsets the
        // variable rather than setting it to an empty value.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }

    ~ScopedEnv()
    {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // The pointer is kept rather than copied, so it must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Counts begin calls and chunks and keeps the bytes and the announced length; a stop_after_chunks
// of 1 makes the first write return false, which asks the client to stop.
class RecordingSink : public BodySink
{
public:
    explicit RecordingSink(std::optional<std::size_t> stop_after_chunks = std::nullopt)
        : stop_after_(stop_after_chunks)
    {}

    bool begin(const ResponseHead& head) override
    {
        ++begins;
        announced_length = head.content_length;
        return true;
    }

    bool write(std::string_view chunk) override
    {
        ++chunks;
        received.append(chunk);
        // chunks has already been incremented, so with a limit of 3 the third write returns false.
        return !stop_after_ || chunks < *stop_after_;
    }

    int begins = 0;
    std::size_t chunks = 0;
    std::string received;
    std::optional<std::uint64_t> announced_length;

private:
    std::optional<std::size_t> stop_after_;
};

class HttpClientTest : public ::testing::Test
{
protected:
    FakeServer server;
    HttpClient client;
};

TEST_F(HttpClientTest, SendsNoHeadersOfItsOwnBesidesTheTransportOnes)
{
    server.on("GET", "/v1/account/me", {Answer::with_status(200, R"({"ok":true})")});
    HttpRequest request = get(server.url("/v1/account/me"));
    request.add_bearer_auth("tok-1");

    const auto outcome = client.send(std::move(request));

    ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->body, R"({"ok":true})");
    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(sent.header("User-Agent"), std::nullopt);
    EXPECT_EQ(sent.header("Expect"), std::nullopt);
    EXPECT_EQ(sent.header("Accept"), "*/*");
}

TEST_F(HttpClientTest, PostsJsonAndFormBodiesWithTheirContentTypes)
{
    HttpRequest json_request = post(server.url("/v1/sessions"));
    json_request.body = json_body({{"form_id", "f-1"}, {"profile_ids", {"a", "b"}}});
    HttpRequest form_request = post(server.url("/desktop/token"));
    form_request.body = form_body(
        {{"grant_type", "authorization_code"}, {"code", "a b/c+d"}, {"redirect_uri", "quillbird://callback"}});

    ASSERT_TRUE(client.send(std::move(json_request)).has_value());
    ASSERT_TRUE(client.send(std::move(form_request)).has_value());

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].body, R"({"form_id":"f-1","profile_ids":["a","b"]})");
    EXPECT_EQ(sent[1].header("Content-Type"), "application/x-www-form-urlencoded");
    // Form encoding turns spaces into + and escapes /, + and :, so "a b/c+d" becomes
    // "a+b%2Fc%2Bd".
    EXPECT_EQ(sent[1].body, "grant_type=authorization_code&code=a+b%2Fc%2Bd&redirect_uri=quillbird%3A%2F%2Fcallback");
}

TEST_F(HttpClientTest, StreamsAFilePartFromDiskInPartOrder)
{
    testing::TempDir dir;
    // The content cycles through a to z, so a block that is misplaced or repeated changes it.
    std::string content(300'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 26);
    }
    const auto path = dir.write("form.pdf", content);
    auto file = FileSource::open(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), content.size());

    Multipart form;
    ASSERT_TRUE(form.add_text("metadata", R"({"name":"form.pdf"})").has_value());
    ASSERT_TRUE(form.add_bytes("files", "notes", "notes.txt", "text/plain").has_value());
    ASSERT_TRUE(form.add_file("file", std::move(*file), "form.pdf", "application/pdf").has_value());
    HttpRequest request = post(server.url("/upload"));
    request.body = std::move(form);

    ASSERT_TRUE(client.send(std::move(request)).has_value());

    const auto parts = server.requests().at(0).parts;
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_EQ(parts[0].name, "metadata");
    EXPECT_EQ(parts[0].content, R"({"name":"form.pdf"})");
    EXPECT_EQ(parts[1].file_name, "notes.txt");
    EXPECT_EQ(parts[1].content_type, "text/plain");
    EXPECT_EQ(parts[2].name, "file");
    EXPECT_EQ(parts[2].file_name, "form.pdf");
    EXPECT_EQ(parts[2].content_type, "application/pdf");
    // Compared with EXPECT_TRUE, so a mismatch does not print both 300 000-byte strings.
    EXPECT_TRUE(parts[2].content == content);
}

// The body announces the length found at opening; what happens to the file afterwards cannot make it lie.
TEST_F(HttpClientTest, AFileThatChangesAfterOpeningIsSentAtItsLengthOrReportedAsALocalFailure)
{
    testing::TempDir dir;
    const auto grown = dir.write("grown.txt", "0123456789");
    const auto shrunk = dir.write("shrunk.txt", "0123456789");
    server.on("POST", "/upload", {Answer::with_status(200, "ok")});
    // Opens the file, runs the change between opening and sending, then posts the file as the only
    // part.
    const auto send_file = [this](const std::filesystem::path& path, const std::function<void()>& change) {
        auto file = FileSource::open(path);
        EXPECT_TRUE(file.has_value());
        change();
        Multipart form;
        EXPECT_TRUE(form.add_file("files", std::move(*file), "a.txt", "text/plain").has_value());
        HttpRequest request = post(server.url("/upload"));
        request.body = std::move(form);
        return client.send(std::move(request));
    };

    // The three bytes appended after opening are not sent; the part holds the 10 bytes found at
    // opening.
    const auto longer = send_file(grown, [&] { std::ofstream(grown, std::ios::app) << "abc"; });
    ASSERT_TRUE(longer.has_value());
    EXPECT_EQ(server.requests().at(0).parts.at(0).content, "0123456789");

    // Cut to 4 of its 10 bytes, the file cannot fill the announced length, so the send fails with
    // the path and the reason in body_read.
    const auto shorter = send_file(shrunk, [&] { std::filesystem::resize_file(shrunk, 4); });
    ASSERT_FALSE(shorter.has_value());
    ASSERT_TRUE(shorter.error().body_read.has_value());
    EXPECT_EQ(shorter.error().body_read->path, shrunk);
    EXPECT_THAT(shorter.error().body_read->reason, HasSubstr("4 of its 10 bytes"));
    EXPECT_THAT(shorter.error().text, HasSubstr(shorter.error().body_read->reason));
}

TEST_F(HttpClientTest, FileNameControlCharactersCannotAddPartHeaders)
{
    Multipart form;
    ASSERT_TRUE(form.add_bytes("files", "x", "evil\r\nX-Injected: 1.pdf", "application/pdf").has_value());
    HttpRequest request = post(server.url("/upload"));
    request.body = std::move(form);

    ASSERT_TRUE(client.send(std::move(request)).has_value());

    const auto parts = server.requests().at(0).parts;
    ASSERT_EQ(parts.size(), 1U);
    // CR and LF in the file name are percent-encoded, so the part keeps a single header block.
    EXPECT_EQ(parts[0].file_name, "evil%0D%0AX-Injected: 1.pdf");
    EXPECT_EQ(parts[0].content, "x");
}

TEST(MultipartTest, RefusesMalformedNamesAndContentTypes)
{
    struct Row
    {
        std::string name;
        std::string part_name;
        std::string content_type;
    };

    // Each row must be refused and must leave the form empty; below, a type with a parameter after
    // a semicolon is accepted.
    const std::vector<Row> rows = {
        {"empty part name", "", "application/pdf"},
        {"line break in part name", "fi\r\nles", "application/pdf"},
        {"line break in content type", "files", "application/pdf\r\nX-Evil: 1"},
        {"no subtype", "files", "application"},
        {"blank type", "files", " /pdf"},
        {"not a type at all", "files", "pdf file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Multipart form;
        EXPECT_FALSE(form.add_bytes(row.part_name, "x", "a.pdf", row.content_type).has_value());
        EXPECT_TRUE(form.parts().empty());
    }
    Multipart form;
    EXPECT_TRUE(form.add_bytes("files", "x", "a.docx", "application/vnd.ms-excel; charset=binary").has_value());
}

TEST(FileSourceTest, OpeningFailsForAMissingFileAndForAFolder)
{
    testing::TempDir dir;
    const auto missing = FileSource::open(dir.path() / "missing.pdf");
    ASSERT_FALSE(missing.has_value());
    // A missing file reports no_such_file_or_directory; a folder fails as well, with no particular
    // error checked.
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(FileSource::open(dir.path()).has_value());
}

TEST_F(HttpClientTest, RefusesRequestsThatCannotBeFormedWithoutSendingThem)
{
    struct Row
    {
        std::string name;
        std::string url;
        Header header;
    };

    // Each row is refused before sending: a control character in a header value or the URL, a
    // blank in a header name, a scheme other than http, or no URL at all.
    const std::vector<Row> rows = {
        {"line break in a header value", server.url("/x"), {"Authorization", "Bearer a\r\nX-Evil: 1"}},
        {"NUL in a header value", server.url("/x"), {"X-Goog-Drive-Resource-Keys", std::string("a\0b", 3)}},
        {"header name with a blank", server.url("/x"), {"Bad Name", "v"}},
        {"space in the URL", server.url("/v1/sessions/a b"), {"Accept", "application/json"}},
        {"line break in the URL", server.url("/v1/sessions/a\r\nb"), {"Accept", "application/json"}},
        {"scheme other than http", "ftp://127.0.0.1/x", {"Accept", "application/json"}},
        {"no URL at all", "", {"Accept", "application/json"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpRequest request = get(row.url);
        request.headers.push_back(row.header);
        const auto outcome = client.send(std::move(request));
        ASSERT_FALSE(outcome.has_value());
        // The error text itself must carry no line break.
        EXPECT_EQ(outcome.error().text.find_first_of("\r\n"), std::string::npos);
    }
    // No row reached the server.
    EXPECT_TRUE(server.requests().empty());
}

// What came back: no answer, an answer whose body broke off, or a whole answer.
enum class Outcome
{
    NoAnswer,
    UnreadableBody,
    Answer,
};

// Maps a send result to the three outcomes; a status with a body_error counts as UnreadableBody
// even though a status came back.
Outcome outcome_of(const HttpOutcome& outcome)
{
    if (!outcome) {
        return Outcome::NoAnswer;
    }
    return outcome->body_error ? Outcome::UnreadableBody : Outcome::Answer;
}

TEST_F(HttpClientTest, TellsNoAnswerFromAnUnreadableBodyFromAnAnswer)
{
    Answer cut = Answer::with_status(200, std::string(1000, 'x'));
    cut.cut_after = 10;
    Answer slow_head = Answer::with_status(200, "late");
    slow_head.delay = 5s;
    Answer stalled_body = Answer::with_status(200, std::string(1000, 'x'));
    stalled_body.cut_after = 10;
    stalled_body.hold = 5s;
    Answer dropped;
    dropped.drop = true;
    server.on("GET", "/not-found", {Answer::with_status(404, "<html>missing</html>")});
    server.on("GET", "/cut", {cut});
    server.on("GET", "/dropped", {dropped});
    server.on("GET", "/slow-head", {slow_head});
    server.on("GET", "/stalled-body", {stalled_body});

    struct Row
    {
        std::string name;
        std::string url;
        Outcome expected;
        HttpStatus status;
    };

    const std::vector<Row> rows = {
        {"404 with a body is an answer", server.url("/not-found"), Outcome::Answer, 404},
        {"refused connection", testing::refused_url("/x"), Outcome::NoAnswer, 0},
        {"connection dropped before any answer", server.url("/dropped"), Outcome::NoAnswer, 0},
        {"body cut short", server.url("/cut"), Outcome::UnreadableBody, 200},
        {"time-out before the headers", server.url("/slow-head"), Outcome::NoAnswer, 0},
        {"time-out while the body is read", server.url("/stalled-body"), Outcome::UnreadableBody, 200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HttpRequest request = get(row.url);
        // 500 ms for every row: slow_head waits 5 s before its head and stalled_body holds 5 s
        // after 10 bytes, so both run out of time, one before the head and one inside the body.
        request.timeouts = Timeouts::whole_exchange(500ms);
        const auto outcome = client.send(std::move(request));
        ASSERT_EQ(outcome_of(outcome), row.expected);
        if (outcome) {
            EXPECT_EQ(outcome->status, row.status);
            if (outcome->body_error) {
                EXPECT_FALSE(outcome->body_error->text.empty());
                // With a body error, text() gives nothing, even though some bytes arrived.
                EXPECT_EQ(outcome->text(), "");
            }
        } else {
            EXPECT_FALSE(outcome.error().text.empty());
        }
    }
    // Sent again under the 10 s limit, the 404's HTML body is kept exactly as it came.
    const auto not_found = client.send(get(server.url("/not-found")));
    ASSERT_TRUE(not_found.has_value());
    EXPECT_EQ(not_found->body, "<html>missing</html>");
}

TEST_F(HttpClientTest, LongTransferOutlivesTheStallLimitWhileBytesKeepMoving)
{
    Answer steady = Answer::with_status(200, std::string(8, 'p'));
    steady.chunk_size = 1;
    steady.chunk_interval = 250ms;  // about 1.75 s in all, never 1 s without a byte
    server.on("GET", "/files/big", {steady});
    HttpRequest request = get(server.url("/files/big"));
    // With long_transfer(5s, 1s), the head must come within 5 s; after that, the transfer lasts as
    // long as no full second passes without a byte.
    request.timeouts = Timeouts::long_transfer(5s, 1s);

    const auto outcome = client.send(std::move(request));

    ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
    EXPECT_FALSE(outcome->body_error.has_value()) << outcome->body_error->text;
    EXPECT_EQ(outcome->body, "pppppppp");
}

TEST_F(HttpClientTest, LongTransferEndsWhenTheBodyStalls)
{
    Answer stalled = Answer::with_status(200, std::string(100, 'p'));
    stalled.cut_after = 10;
    stalled.hold = 10s;
    server.on("GET", "/files/big", {stalled});
    HttpRequest request = get(server.url("/files/big"));
    request.timeouts = Timeouts::long_transfer(5s, 500ms);

    const auto outcome = client.send(std::move(request));

    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->body_error.has_value());
    // The stall limit ends the transfer after 10 of the 100 bytes, long before the 5 s head limit
    // would.
    EXPECT_EQ(outcome->body_error->text, "no data moved for 500ms");
}

TEST_F(HttpClientTest, LongTransferWaitsForTheHeadersNoLongerThanItsLimit)
{
    Answer slow = Answer::with_status(200, "late");
    slow.delay = 10s;
    server.on("GET", "/sessions/s-1", {slow});
    HttpRequest request = get(server.url("/sessions/s-1"));
    request.timeouts = Timeouts::long_transfer(500ms, 30s);

    const auto outcome = client.send(std::move(request));

    ASSERT_FALSE(outcome.has_value());
    // The 10 s delay exceeds the 500 ms head limit; the 30 s stall limit plays no part before the
    // head arrives.
    EXPECT_EQ(outcome.error().text, "no answer within 500ms of sending the request");
}

TEST_F(HttpClientTest, SinkReceivesATwoHundredBodyChunkByChunk)
{
    Answer chunked = Answer::with_status(200, std::string(5000, 'd'));
    chunked.chunk_size = 1000;
    chunked.chunk_interval = 10ms;
    server.on("GET", "/media", {chunked});
    RecordingSink sink;
    HttpRequest request = get(server.url("/media"));
    request.sink = &sink;

    const auto outcome = client.send(std::move(request));

    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->body_error.has_value());
    // With a sink, the body goes only to the sink, and outcome->body stays empty.
    EXPECT_TRUE(outcome->body.empty());
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.announced_length, 5000U);
    // 5000 bytes sent 1000 at a time, 10 ms apart, arrive in at least two chunks.
    EXPECT_GE(sink.chunks, 2U);
    EXPECT_EQ(sink.received, std::string(5000, 'd'));
}

TEST_F(HttpClientTest, SinkThatStopsLeavesTheBodyUnreadable)
{
    Answer chunked = Answer::with_status(200, std::string(5000, 'd'));
    chunked.chunk_size = 1000;
    chunked.chunk_interval = 10ms;
    server.on("GET", "/media", {chunked});
    // Stops after the first chunk, so the client ends the transfer and reports the body as
    // unreadable.
    RecordingSink sink(1);
    HttpRequest request = get(server.url("/media"));
    request.sink = &sink;

    const auto outcome = client.send(std::move(request));

    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->body_error.has_value());
    EXPECT_EQ(sink.chunks, 1U);
}

TEST_F(HttpClientTest, SinkSeesAnEmptyBodyButNeverAFailedAnswer)
{
    server.on("GET", "/empty", {Answer::with_status(200)});
    server.on("GET", "/gone", {Answer::with_status(404, R"({"error_message":"gone"})")});
    RecordingSink empty_sink;
    RecordingSink failed_sink;
    HttpRequest empty = get(server.url("/empty"));
    empty.sink = &empty_sink;
    HttpRequest gone = get(server.url("/gone"));
    gone.sink = &failed_sink;

    const auto empty_outcome = client.send(std::move(empty));
    const auto gone_outcome = client.send(std::move(gone));

    ASSERT_TRUE(empty_outcome.has_value());
    EXPECT_EQ(empty_sink.begins, 1);
    // An empty 200 still begins the sink, with no chunk.
    EXPECT_EQ(empty_sink.chunks, 0U);
    ASSERT_TRUE(gone_outcome.has_value());
    // The sink is never begun for a 404; its body lands in outcome->body instead.
    EXPECT_EQ(failed_sink.begins, 0);
    EXPECT_EQ(gone_outcome->body, R"({"error_message":"gone"})");
}

TEST_F(HttpClientTest, FollowsARedirectAndAnswersWithTheFinalResponse)
{
    Answer moved = Answer::with_status(302);
    // A relative Location, resolved against the same server.
    moved.headers = {{"Location", "/new"}};
    server.on("GET", "/old", {moved});
    server.on("GET", "/new", {Answer::with_status(200, "here")});

    const auto outcome = client.send(get(server.url("/old")));

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->body, "here");
}

TEST_F(HttpClientTest, HonoursTheProxyFromTheEnvironment)
{
    // The proxy is the fake server itself, so the request reaches it with the absolute URL as its
    // target, and the .invalid host never has to resolve.
    const ScopedEnv proxy("http_proxy", server.url());

    const auto outcome = client.send(get("http://quillbird.invalid/v1/profiles?page=1"));

    ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].target, "http://quillbird.invalid/v1/profiles?page=1");
}

TEST_F(HttpClientTest, CopiesOfOneClientServeManyThreadsAtOnce)
{
    server.on("GET", "/ping", {Answer::with_status(200, "pong")});
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread captures its own copy of the client; 8 threads of 10 requests must give 80
        // answers.
        threads.emplace_back([this, &answered, copy = client] {
            for (int i = 0; i < 10; ++i) {
                const auto outcome = copy.send(get(server.url("/ping")));
                if (outcome && outcome->status == 200 && outcome->body == "pong") {
                    ++answered;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered.load(), 80);
}

TEST_F(HttpClientTest, ResponseHeadersAreFoundIgnoringCase)
{
    Answer answer = Answer::with_status(200, "%PDF-1.7");
    answer.content_type = "application/pdf";
    answer.headers = {{"X-Request-Id", "r-1"}};
    server.on("GET", "/pdf", {answer});

    const auto outcome = client.send(get(server.url("/pdf")));

    ASSERT_TRUE(outcome.has_value());
    ASSERT_NE(outcome->header("x-request-id"), nullptr);
    EXPECT_EQ(*outcome->header("x-request-id"), "r-1");
    EXPECT_EQ(*outcome->header("CONTENT-TYPE"), "application/pdf");
    // The length comes from the announced Content-Length: "%PDF-1.7" is 8 bytes.
    EXPECT_EQ(outcome->content_length, 8U);
    EXPECT_EQ(outcome->header("missing"), nullptr);
}

TEST(HttpClientConnections, ARequestThatGotNoAnswerIsSentAgainOnlyWhenItIsAGetAndThenItIsLogged)
{
    struct Row
    {
        const char* name;
        Method first;
        Method second;
        bool answered;  // the second request, sent again on a new connection
    };

    for (const auto& row : {Row{"GET then GET", Method::Get, Method::Get, true},
                            Row{"GET then POST", Method::Get, Method::Post, false},
                            Row{"POST then POST", Method::Post, Method::Post, false}}) {
        SCOPED_TRACE(row.name);
        // The first request is answered on a connection left open; the second is read on it and
        // the connection is closed unanswered, so only a resend on a new connection, the server's
        // third request, gets "ok".
        testing::BreaksAfterFirstAnswer server;
        const testing::LogCapture log;
        const HttpClient client;
        HttpRequest first = get(server.url("/first"));
        first.method = row.first;
        ASSERT_TRUE(client.send(std::move(first)).has_value());
        HttpRequest second = get(server.url("/second"));
        second.method = row.second;
        if (row.second == Method::Post) {
            // A one-time code as the POST body shows what a resend would deliver twice.
            second.body = form_body({{"code", "4/one-time"}});
        }

        const auto outcome = client.send(std::move(second));

        // Two "/second" requests mean the request was sent again; one means it was not.
        std::size_t seconds_seen = 0;
        for (const auto& request : server.requests()) {
            seconds_seen += request.target == "/second" ? 1 : 0;
            if (request.target == "/second" && row.second == Method::Post) {
                // The body arrives form-encoded, with / turned into %2F.
                EXPECT_EQ(request.body, "code=4%2Fone-time");
            }
        }
        // The resend is detected through a log line under the request log target.
        const bool resend_logged = std::ranges::any_of(log.lines_of(kRequestLogTarget), [](const std::string& line) {
            return line.find("sent again") != std::string::npos;
        });
        if (row.answered) {
            ASSERT_TRUE(outcome.has_value()) << outcome.error().text;
            EXPECT_EQ(outcome->body, "ok");
            EXPECT_EQ(seconds_seen, 2U);
            EXPECT_TRUE(resend_logged);
        } else {
            EXPECT_FALSE(outcome.has_value());
            EXPECT_EQ(seconds_seen, 1U);
            EXPECT_FALSE(resend_logged);
        }
    }
}

// A server drops a kept-alive connection as the next request comes on it. A POST, form or upload, goes on a new
// connection and is answered, and so does the leg a 307 sends it on when its first connection was its only one.
// libcurl puts that leg on a connection kept from an earlier GET, fresh connection asked for or not: once it died
// there, the POST is not sent again.
TEST(HttpClientConnections, APostNeitherDiesWithAKeptConnectionNorGoesOutTwice)
{
    struct Row
    {
        const char* name;
        bool after_a_get;
        const char* path;
        bool multipart;
        const char* body_or_error;
    };

    // The error text expected when the redirected POST meets a dropped kept connection.
    const char* const refused = "the connection closed before the answer; a POST is never sent twice";
    for (const auto& row : {Row{"a POST after a GET", true, "/form", false, "ok"},
                            Row{"an upload after a GET", true, "/form", true, "ok"},
                            Row{"a POST redirected", false, "/moved", false, "ok"},
                            Row{"a POST redirected after a GET", true, "/moved", false, refused}}) {
        SCOPED_TRACE(row.name);
        // "/moved" answers with a 307 to "/form" and any other path with "ok"; each connection
        // answers only its first request.
        testing::DropsReusedConnections server([](const testing::RawRequest& request) -> std::string {
            if (request.target == "/moved") {
                return "HTTP/1.1 307 Temporary Redirect\r\nLocation: /form\r\nContent-Length: 0\r\n\r\n";
            }
            return "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        });
        const HttpClient client;
        if (row.after_a_get) {
            // The GET leaves a kept connection, which the server drops on the next request sent
            // over it.
            ASSERT_TRUE(client.send(get(server.url("/page"))).has_value());
        }
        HttpRequest request = post(server.url(row.path));
        request.body = form_body({{"code", "4/one-time"}});
        if (row.multipart) {
            Multipart form;
            ASSERT_TRUE(form.add_bytes("file", "%PDF-1.7", "form.pdf", "application/pdf").has_value());
            request.body = std::move(form);
        }

        const auto outcome = client.send(std::move(request));

        // Each POST target may appear only once; a second copy means the POST went out twice.
        std::set<std::string> posted;
        for (const auto& received : server.requests()) {
            if (received.method == "POST") {
                EXPECT_TRUE(posted.insert(received.target).second) << received.target << " came twice";
            }
        }
        // The body on success, or the error text otherwise, is compared with the row.
        EXPECT_EQ(outcome ? outcome->body : outcome.error().text, row.body_or_error);
    }
}

// An answer whose first header line is folded, after an ordinary answer on the same client, once freed memory of
// the earlier transfer was read through the transfer handle kept for the next request.
TEST(HttpClientConnections, AFoldedFirstHeaderAfterAnOrdinaryAnswerIsRefusedSafely)
{
    // Each connection answers one request and then closes, so every send here uses a connection of
    // its own.
    RawServer server([](RawConnection& connection) {
        const auto request = connection.read_request();
        if (!request) {
            return;
        }
        if (request->target == "/folded") {
            // The line after the status line starts with a tab: a folded continuation with no
            // header before it to continue.
            connection.send("HTTP/1.1 200 OK\r\n\tX-Folded: y\r\nContent-Length: 2\r\n\r\nok");
        } else {
            connection.send("HTTP/1.1 200 OK\r\nX-Plain: a\r\nContent-Length: 5\r\n\r\nplain");
        }
    });
    const HttpClient client;

    const auto plain = client.send(get(server.url("/plain")));
    const auto folded = client.send(get(server.url("/folded")));
    // A third, ordinary request shows that the client still returns a plain answer with its
    // headers after the refusal.
    const auto after = client.send(get(server.url("/plain")));

    ASSERT_TRUE(plain.has_value()) << plain.error().text;
    EXPECT_EQ(plain->body, "plain");
    EXPECT_FALSE(folded.has_value());
    ASSERT_TRUE(after.has_value()) << after.error().text;
    EXPECT_EQ(after->body, "plain");
    EXPECT_EQ(*after->header("X-Plain"), "a");
}

// A receiver that wants no more once some bytes came. With the body stalled after them, no chunk comes to refuse:
// only the question asked while the transfer is idle can stop it, as a cancel does.
class StopsWhenIdle : public BodySink
{
public:
    bool begin(const ResponseHead&) override { return true; }

    bool write(std::string_view chunk) override
    {
        received.append(chunk);
        return true;
    }

    // Asked while the transfer is idle: true until bytes have arrived, then false, which stops the
    // transfer.
    bool go_on() override { return received.empty(); }

    std::string received;
};

TEST_F(HttpClientTest, ASinkThatStopsWhileTheBodyIsStalledEndsTheTransfer)
{
    Answer stalled = Answer::with_status(200, std::string(100, 'p'));
    stalled.cut_after = 10;
    stalled.hold = 60s;
    server.on("GET", "/files/big", {stalled});
    StopsWhenIdle sink;
    HttpRequest request = get(server.url("/files/big"));
    // Both limits are 120 s, far beyond the 60 s hold, so only go_on can end the transfer early.
    request.timeouts = Timeouts::long_transfer(120s, 120s);
    request.sink = &sink;
    const auto start = std::chrono::steady_clock::now();

    const auto outcome = client.send(std::move(request));

    // Far below the hold: the transfer did not wait for more bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->body_error.has_value());
    EXPECT_EQ(outcome->body_error->text, "the transfer was stopped by its receiver");
    // Only the 10 bytes sent before the hold arrived.
    EXPECT_EQ(sink.received, std::string(10, 'p'));
}

}  // namespace
}  // namespace quillbird::api
