#include "app/app_state.hpp"
#include "app/deep_links.hpp"
#include "integrations/google/drive/open_with.hpp"
#include "support/fake_app.hpp"
#include "support/log_capture.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbird::integrations::google::drive {
namespace {

// The whole line logged when a query is rejected; it is compared exactly, so any change to the log
// target or wording breaks these tests.
constexpr std::string_view kParseFailure =
    "[ERROR][quillbird_desktop_lib::integrations::google::drive::open_with] could not parse drive-open deep link";

class DriveOpenLinkTest : public ::testing::Test
{
protected:
    // The parse result is dereferenced without a check, so every link given here must be one
    // app::parse_link accepts; the tests vary only the query.
    void follow(std::string_view link) { handle_drive_open_deep_link(app, *app::parse_link(link)); }

    // Every event recorded must be a drive-open-with-request, so any other event the handler emits
    // fails the test before the payloads are compared.
    std::vector<std::string> event_payloads() const
    {
        std::vector<std::string> payloads;
        for (const auto& event : fake.events.emitted()) {
            EXPECT_EQ(event.name, "drive-open-with-request");
            payloads.push_back(event.payload.dump());
        }
        return payloads;
    }

    testing::LogCapture log;
    testing::FakeApp fake;
    // Declared after fake because members are built in declaration order, so fake exists before
    // its handle is taken.
    app::AppHandle app = fake.handle();
};

TEST_F(DriveOpenLinkTest, KeepsAndAnnouncesTheRequestWithItsValuesDecoded)
{
    struct Row
    {
        std::string name;
        std::string query;
        DriveOpenWithRequest expected;
    };

    // An empty resourceKey counts as absent, and parameter order does not matter. An empty userId
    // is kept as "", and a repeated fileId keeps its first value. "a+b%40c" decodes '+' to a space
    // and %40 to '@', giving "a b@c".
    const std::vector<Row> rows = {
        {"no resource key", "fileId=F1&userId=42", {"F1", "42", std::nullopt}},
        {"an empty resource key", "userId=42&resourceKey=&fileId=F1", {"F1", "42", std::nullopt}},
        {"a resource key", "fileId=1a-B_c&userId=42&resourceKey=0-Xy_z", {"1a-B_c", "42", "0-Xy_z"}},
        {"an empty user id", "fileId=F1&userId=", {"F1", "", std::nullopt}},
        {"decoded user id, first file id wins", "fileId=F1&fileId=F2&userId=a+b%40c", {"F1", "a b@c", std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only this row's line is compared, because events and earlier log lines would otherwise
        // pile up across rows.
        log.clear();

        follow("quillbird://drive-open?" + row.query);

        EXPECT_EQ(app::take_pending_drive_open(fake.state), row.expected);
        // Only the newest event is checked, since events from earlier rows stay recorded.
        EXPECT_EQ(fake.events.emitted().back().payload, to_json(row.expected));
        EXPECT_EQ(log.lines(),
                  std::vector<std::string>{
                      "[INFO][quillbird_desktop_lib::integrations::google::drive::open_with] drive open-with received "
                      "fileId="
                      + row.expected.file_id});
    }
}

TEST_F(DriveOpenLinkTest, ALinkThatDoesNotReadChangesNothing)
{
    // A valid link first leaves a pending request, so the test can show that every rejected link
    // leaves it untouched.
    follow("quillbird://drive-open?fileId=KEEP&userId=42");
    // Each query fails for one reason: no fileId, an empty fileId, no userId, or a fileId of "..".
    // Others decode to a fileId with '/' or '?' in it, or a resourceKey with a newline or "/../".
    // The last has a key name in the wrong case.
    const std::vector<std::string> bad = {
        "userId=42",
        "fileId=&userId=42",
        "fileId=F1",
        "fileId=..&userId=42",
        "fileId=a%2Fb&userId=42",
        "fileId=F1%3Falt%3Dx&userId=42",
        "fileId=F1&userId=42&resourceKey=k%0Ax",
        "fileId=F1&userId=42&resourceKey=k/../x",
        "FileId=F1&userId=42",
    };
    for (const auto& query : bad) {
        SCOPED_TRACE(query);
        log.clear();
        follow("quillbird://drive-open?" + query);
        EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(kParseFailure)});
    }
    // The single event comes from the KEEP link; rejected links emit nothing.
    EXPECT_EQ(event_payloads().size(), 1U);
    EXPECT_EQ(app::take_pending_drive_open(fake.state)->file_id, "KEEP");
}

TEST_F(DriveOpenLinkTest, TwoLinksGiveTwoEventsAndTheSecondStaysPending)
{
    follow("quillbird://drive-open?fileId=A&userId=1");
    follow("quillbird://drive-open?fileId=B&userId=2&resourceKey=k");

    // A missing resourceKey is serialized as null, not left out, and the keys come in the order
    // fileId, userId, resourceKey.
    EXPECT_EQ(event_payloads(),
              (std::vector<std::string>{R"({"fileId":"A","userId":"1","resourceKey":null})",
                                        R"({"fileId":"B","userId":"2","resourceKey":"k"})"}));
    // The second link replaced the first pending request, and taking it clears the slot, so the
    // next take yields nullopt.
    EXPECT_EQ(app::take_pending_drive_open(fake.state), (DriveOpenWithRequest{"B", "2", "k"}));
    EXPECT_EQ(app::take_pending_drive_open(fake.state), std::nullopt);
}

}  // namespace
}  // namespace quillbird::integrations::google::drive
