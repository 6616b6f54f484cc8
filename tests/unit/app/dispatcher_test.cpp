/*
 * Checks the Dispatcher, which finds a command by exact name, calls its body with the AppHandle
 * and parsed Args, and answers through a Responder. RecordingResponder counts answers and lets a
 * test block until one arrives. test_commands supplies small bodies that echo their arguments,
 * fail with an API error, or throw. Sync commands answer before dispatch returns, while async ones
 * run on the Runtime's workers. The later tests use all_commands to check the real table's order,
 * its argument checks, and that quick commands still answer while more waits are pending than
 * there are workers.
 */
#include "app/dispatcher.hpp"

#include "app/commands.hpp"
#include "auth/sign_in_flow.hpp"
#include "auth/token_store.hpp"
#include "support/fake_app.hpp"
#include "support/fake_server.hpp"
#include "support/gated_sleeper.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

namespace quillbird::app {
namespace {

using testing::FakeApp;

// Records the one answer of a call and lets a test wait for it.
class RecordingResponder : public Responder
{
public:
    void resolve(const Json& value) override { settle(true, value); }

    void reject(const Json& reason) override { settle(false, reason); }

    // Blocks until at least one answer has been settled and returns the latest. The predicate also
    // covers an answer that came before the wait began.
    std::pair<bool, Json> wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return answers_ > 0; });
        return {ok_, value_};
    }

    // Nothing when no answer came within `patience`: a guard against a hung test, not a measurement.
    std::optional<std::pair<bool, Json>> wait_at_most(std::chrono::seconds patience)
    {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, patience, [this] { return answers_ > 0; })) {
            return std::nullopt;
        }
        return std::pair{ok_, value_};
    }

    int answers() const
    {
        std::lock_guard lock(mutex_);
        return answers_;
    }

private:
    // answers_ counts every settle, so a test can catch a command answered twice; ok_ and value_
    // keep only the last answer.
    void settle(bool ok, const Json& value)
    {
        std::lock_guard lock(mutex_);
        ++answers_;
        ok_ = ok;
        value_ = value;
        done_.notify_all();
    }

    // mutable so the const answers() can still lock.
    mutable std::mutex mutex_;
    std::condition_variable done_;
    int answers_ = 0;
    bool ok_ = false;
    Json value_;
};

std::vector<Command> test_commands()
{
    return {
        {"echo_text",
         Mode::Sync,
         [](const AppHandle&, const Args& args) -> Outcome {
             const auto text = args.string("text");
             if (!text) {
                 return answer_failure(text.error());
             }
             // A missing or null note gives an empty optional, which value_or turns into "none". A
             // note of another type gives an error.
             const auto note = args.optional_string("note");
             if (!note) {
                 return answer_failure(note.error());
             }
             return answer(Json{{"text", *text}, {"note", note->value_or("none")}});
         }},
        {"always_fails",
         Mode::Async,
         [](const AppHandle&, const Args&) -> Outcome {
             // The error also carries a status and a detail, yet the expected rejection holds only
             // kind and message.
             return answer_error(AppError::api_status("Not available.", 503, "down"));
         }},
        {"throws",
         Mode::Sync,
         [](const AppHandle&, const Args&) -> Outcome {
             // The dispatcher has to turn this exception into a generic state error answer.
             throw std::runtime_error("boom");
         }},
    };
}

class DispatcherTest : public ::testing::Test
{
protected:
    // dispatch returns false for an unknown name and answers nothing, so the helper builds the
    // not-found text itself. Otherwise it waits and checks that exactly one answer arrived.
    std::pair<bool, Json> call(std::string_view name, nlohmann::json args)
    {
        auto responder = std::make_shared<RecordingResponder>();
        if (!dispatcher.dispatch(name, std::move(args), responder)) {
            return {false, Json(command_not_found_text(name))};
        }
        auto answer = responder->wait();
        EXPECT_EQ(responder->answers(), 1);
        return answer;
    }

    FakeApp fake;
    Dispatcher dispatcher{test_commands(), fake.handle()};
};

TEST_F(DispatcherTest, AnswersEachCallOnceAsTheTableSays)
{
    struct Row
    {
        const char* name;
        const char* command;
        nlohmann::json args;
        bool ok;
        Json answer;
    };

    // Lookup is exact, case and trailing blank included, and the not-found text quotes the name as
    // given, so "echo_text " yields two spaces. Argument errors name the key and the command,
    // extra keys are ignored, and a null optional counts as absent.
    const Row rows[] = {
        {"exact name", "echo_text", {{"text", "hi"}}, true, {{"text", "hi"}, {"note", "none"}}},
        {"wrong case", "Echo_text", {{"text", "hi"}}, false, "Command Echo_text not found"},
        {"trailing blank", "echo_text ", {{"text", "hi"}}, false, "Command echo_text  not found"},
        {"missing key",
         "echo_text",
         nlohmann::json::object(),
         false,
         "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
        {"wrong type",
         "echo_text",
         {{"text", 5}},
         false,
         "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string"},
        {"null optional", "echo_text", {{"text", "a"}, {"note", nullptr}}, true, {{"text", "a"}, {"note", "none"}}},
        {"given optional", "echo_text", {{"text", "a"}, {"note", "n"}}, true, {{"text", "a"}, {"note", "n"}}},
        {"optional of wrong type",
         "echo_text",
         {{"text", "a"}, {"note", true}},
         false,
         "invalid args `note` for command `echo_text`: invalid type: boolean `true`, expected a string"},
        {"extra keys ignored",
         "echo_text",
         {{"text", "a"}, {"state", "x"}, {"app", 1}},
         true,
         {{"text", "a"}, {"note", "none"}}},
        {"error record only kind and message",
         "always_fails",
         nlohmann::json::object(),
         false,
         {{"kind", "api"}, {"message", "Not available."}}},
        {"a throwing body answers an error",
         "throws",
         nlohmann::json::object(),
         false,
         {{"kind", "state"}, {"message", "Something went wrong. Please try again."}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto [ok, value] = call(row.command, row.args);
        EXPECT_EQ(ok, row.ok);
        EXPECT_EQ(value.dump(), row.answer.dump());
    }
}

TEST(DispatcherParallel, AsyncBodiesRunTogetherOnTheWorkerPool)
{
    FakeApp fake;
    // Two workers: the latch in the body below lets both calls finish only if two bodies run at
    // the same time.
    Runtime two_workers(2, 1);
    AppHandle app = fake.handle();
    // The fake's handle with only the runtime swapped for the two-worker pool.
    const AppHandle parallel{
        .windows = app.windows,
        .dialogs = app.dialogs,
        .events = app.events,
        .runtime = two_workers,
        .stores = app.stores,
        .state = app.state,
        .fill_guard = app.fill_guard,
        .credentials = app.credentials,
        .opener = app.opener,
        .endpoints = app.endpoints,
        .wall_clock = app.wall_clock,
        .sleeper = app.sleeper,
        .sign_in_flow = app.sign_in_flow,
        .google_connect = app.google_connect,
        .drive_picker = app.drive_picker,
    };
    std::latch both_running(2);
    const Dispatcher dispatcher({{"meet",
                                  Mode::Async,
                                  [&both_running](const AppHandle&, const Args&) -> Outcome {
                                      // Each body waits for the other: only parallel bodies get past this.
                                      both_running.arrive_and_wait();
                                      return answer_null();
                                  }}},
                                parallel);
    auto first = std::make_shared<RecordingResponder>();
    auto second = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(dispatcher.dispatch("meet", nlohmann::json::object(), first));
    ASSERT_TRUE(dispatcher.dispatch("meet", nlohmann::json::object(), second));
    EXPECT_TRUE(first->wait().first);
    EXPECT_TRUE(second->wait().first);
    two_workers.shutdown();
}

// A sign-in waiting on the browser and back-off pauses on every worker: more waits than workers.
TEST(DispatcherWaiting, AQuickCommandAnswersWhileMoreWaitsArePendingThanThereAreWorkers)
{
    FakeApp fake;
    testing::FakeServer service;
    testing::GatedSleeper gate;
    // kWorkerThreads workers. The test then starts one sign-in plus kWorkerThreads backing-off
    // get_profiles calls, so waits outnumber workers.
    Runtime workers(kWorkerThreads, 1);
    fake.windows.add_window("main");
    fake.endpoints.api_base = service.url();
    // The first kWorkerThreads requests get 503, which sends each get_profiles into a back-off
    // pause on the gated sleeper. The next kWorkerThreads requests get 200 with an empty profile
    // list, for the retries made once the gate opens.
    std::vector<testing::Answer> overloaded_then_ok(kWorkerThreads, testing::Answer::with_status(503));
    overloaded_then_ok.insert(
        overloaded_then_ok.end(), kWorkerThreads, testing::Answer::with_status(200, R"({"profiles":[]})"));
    service.on("GET", "/v1/profiles", overloaded_then_ok);
    std::latch browser_open(1);
    fake.opener.on_open = [&browser_open](const std::string&) {
        browser_open.count_down();
    };
    const AppHandle app = fake.handle({.runtime = &workers, .sleeper = &gate});
    // Stored tokens let get_auth_status answer true below.
    ASSERT_TRUE(auth::save_tokens(app, auth::TokenResponse{"access", 3600, "refresh", "bearer"}).has_value());
    const Dispatcher dispatcher(all_commands(), app);

    auto sign_in = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(dispatcher.dispatch("start_oauth_flow", nlohmann::json::object(), sign_in));
    std::vector<std::shared_ptr<RecordingResponder>> backing_off;
    for (std::size_t i = 0; i < kWorkerThreads; ++i) {
        backing_off.push_back(std::make_shared<RecordingResponder>());
        ASSERT_TRUE(dispatcher.dispatch("get_profiles", nlohmann::json::object(), backing_off.back()));
    }
    // Waits until the sign-in has opened the browser and every get_profiles is pausing, so all the
    // waits are pending before the quick commands go out.
    browser_open.wait();
    gate.wait_until_pausing(kWorkerThreads);

    const struct
    {
        std::string command;
        nlohmann::json args;
        Json answer;
    } quick[] = {
        {"get_file_sizes", {{"paths", nlohmann::json::array()}}, Json::array()},  // a body that never waits
        {"get_auth_status", nlohmann::json::object(), true},                      // one that might
    };

    for (const auto& call : quick) {
        SCOPED_TRACE(call.command);
        auto responder = std::make_shared<RecordingResponder>();
        ASSERT_TRUE(dispatcher.dispatch(call.command, call.args, responder));
        // A bounded wait, so a starved command fails the test rather than hanging it.
        const auto answered = responder->wait_at_most(std::chrono::seconds(60));
        ASSERT_TRUE(answered.has_value()) << "no answer while the others wait";
        EXPECT_EQ(*answered, std::make_pair(true, call.answer));
    }

    // They were all still waiting when the quick commands answered.
    EXPECT_EQ(sign_in->answers(), 0);
    for (const auto& waiting : backing_off) {
        EXPECT_EQ(waiting->answers(), 0);
    }
    // Opening the gate lets the back-offs retry and get the empty list. Cancelling the sign-in
    // ends its wait with the canceled error.
    gate.open();
    auth::cancel_oauth_flow(*app.sign_in_flow);
    for (const auto& waiting : backing_off) {
        EXPECT_EQ(waiting->wait(), std::make_pair(true, Json::array()));
    }
    EXPECT_EQ(sign_in->wait(), std::make_pair(false, Json{{"kind", "auth"}, {"message", "Sign in canceled."}}));
    workers.shutdown();
}

TEST(DispatcherSync, AnswersBeforeDispatchReturns)
{
    FakeApp fake;
    const Dispatcher dispatcher(all_commands(), fake.handle());
    auto responder = std::make_shared<RecordingResponder>();
    // set_fill_active is sync, so its answer is already counted once dispatch returns, without any
    // wait.
    ASSERT_TRUE(dispatcher.dispatch("set_fill_active", {{"active", true}}, responder));
    EXPECT_EQ(responder->answers(), 1);
    EXPECT_TRUE(fake.fill_guard.active());
}

TEST(ShellCommands, RefuseABadArgumentWithoutTouchingState)
{
    FakeApp fake;
    const Dispatcher dispatcher(all_commands(), fake.handle());
    // The guard is set first so the test can show that the rejected string argument left it
    // untouched.
    fake.fill_guard.set_active(true);
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(dispatcher.dispatch("set_fill_active", {{"active", "no"}}, responder));
    const auto [ok, value] = responder->wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(value,
              "invalid args `active` for command `set_fill_active`: invalid type: string \"no\", expected a boolean");
    EXPECT_TRUE(fake.fill_guard.active());
}

TEST(ShellCommands, UpdateSettingsWithoutAPatchIsRefusedAtThePatchKey)
{
    FakeApp fake;
    fake.windows.add_window("main");
    const Dispatcher dispatcher(all_commands(), fake.handle());
    auto responder = std::make_shared<RecordingResponder>();
    ASSERT_TRUE(dispatcher.dispatch("update_settings", nlohmann::json::object(), responder));
    const auto [ok, value] = responder->wait();
    EXPECT_FALSE(ok);
    EXPECT_EQ(value,
              "invalid args `patch` for command `update_settings`: command update_settings missing required key patch");
    // No settings file appears, so the refused call wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(fake.temp.path() / "settings.json"));
}

TEST(ShellCommands, CancelAndTakeAnswerNullWhenNothingIsPending)
{
    FakeApp fake;
    const Dispatcher dispatcher(all_commands(), fake.handle());
    // With nothing pending both answer null, yet cancel_drive_open still raises the cancel flag
    // checked after the loop.
    for (const char* name : {"cancel_drive_open", "take_pending_drive_open"}) {
        SCOPED_TRACE(name);
        auto responder = std::make_shared<RecordingResponder>();
        ASSERT_TRUE(dispatcher.dispatch(name, nlohmann::json::object(), responder));
        const auto [ok, value] = responder->wait();
        EXPECT_TRUE(ok);
        EXPECT_TRUE(value.is_null());
    }
    EXPECT_TRUE(fake.state.drive_open_cancel()->load());
}

// The front end's bindings are generated from this order; every command is present once.
TEST(CommandTable, HoldsEveryCommandOnceInTheCatalogueOrder)
{
    const std::vector<std::string> expected = {
        "start_oauth_flow",
        "cancel_oauth_flow",
        "get_auth_status",
        "refresh_access_token",
        "logout",
        "get_pdf_info",
        "set_pdf_path",
        "clear_pdf_path",
        "get_profiles",
        "submit_fill",
        "check_status",
        "download_filled",
        "get_account_me",
        "open_file",
        "get_file_sizes",
        "get_settings",
        "update_settings",
        "apply_settings",
        "set_fill_active",
        "connect_google_drive",
        "cancel_google_drive_connect",
        "disconnect_google_drive",
        "get_google_drive_status",
        "get_google_drive_access_token",
        "open_drive_picker",
        "cancel_drive_picker",
        "select_drive_pdf",
        "open_drive_file",
        "cancel_drive_open",
        "take_pending_drive_open",
        "upload_to_drive",
        "open_settings_window",
        "get_release_notes",
        "check_whats_new",
        "acknowledge_version",
    };
    std::vector<std::string> names;
    for (const auto& command : all_commands()) {
        names.push_back(command.name);
    }
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace quillbird::app
