/*
 * Unit tests for the window-close guard. A FillGuard flag records whether a form fill is running,
 * and set_fill_active and forget_fill_of_closed_window change that flag. allow_window_close reads
 * it before a window may close: while the flag is set it asks a confirmation through the
 * FakeDialogs double and returns the scripted answer, and while it is clear it lets the window go
 * without asking. The tests also check that asking never changes the flag.
 */
#include "app/close_guard.hpp"

#include "app/fill_guard.hpp"
#include "support/fake_app.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillbird::app {
namespace {

TEST(SetFillActive, KeepsTheLastValueStored)
{
    FillGuard guard;
    EXPECT_FALSE(guard.active());

    // Setting true twice still leaves it true, which shows the setter stores the value rather than
    // toggling it.
    set_fill_active(guard, true);
    set_fill_active(guard, true);
    EXPECT_TRUE(guard.active());

    set_fill_active(guard, false);
    EXPECT_FALSE(guard.active());
}

TEST(ForgetFillOfClosedWindow, OnlyTheMainWindowTakesItsFillAlong)
{
    FillGuard guard;
    guard.set_active(true);

    // Closing a window other than "main" leaves a running fill marked active.
    forget_fill_of_closed_window(guard, "settings");
    EXPECT_TRUE(guard.active());

    forget_fill_of_closed_window(guard, "main");
    EXPECT_FALSE(guard.active());
}

TEST(AllowWindowClose, AsksOnlyWhileAFillRunsAndFollowsTheAnswer)
{
    struct Row
    {
        std::string name;
        bool filling;
        std::optional<bool> answer;  // the user's choice, when asked
        bool allowed;
    };

    const std::vector<Row> rows = {
        {"idle closes at once", false, std::nullopt, true},
        {"filling, user cancels", true, false, false},
        {"filling, user closes", true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FillGuard guard;
        set_fill_active(guard, row.filling);
        testing::FakeDialogs dialogs;
        // Only rows that expect a question script an answer, so the idle row also shows that no
        // dialog is shown: questions() stays empty.
        if (row.answer) {
            dialogs.script_answers({*row.answer});
        }

        EXPECT_EQ(allow_window_close(guard, dialogs), row.allowed);

        EXPECT_EQ(dialogs.questions().size(), row.answer ? 1u : 0u);
        // The answer decides only whether this window may close; the flag keeps its value whether
        // the user closes or cancels.
        EXPECT_EQ(guard.active(), row.filling);
    }
}

TEST(AllowWindowClose, AsksWithTheFillInProgressConfirmation)
{
    FillGuard guard;
    set_fill_active(guard, true);
    testing::FakeDialogs dialogs;

    // No answer is scripted here, and the expected false shows that the close is refused in that
    // case.
    EXPECT_FALSE(allow_window_close(guard, dialogs));

    const auto questions = dialogs.questions();
    ASSERT_EQ(questions.size(), 1u);
    const auto& asked = questions.front();
    EXPECT_EQ(asked.title, "Fill in progress");
    EXPECT_EQ(asked.message, "A form is currently being filled. Closing now will cancel the process.\n\nAre you sure?");
    EXPECT_EQ(asked.kind, DialogKind::Info);
    EXPECT_EQ(asked.ok_label, "Close");
    EXPECT_EQ(asked.cancel_label, "Cancel");
    // The existing message explains why Cancel must be the default button.
    EXPECT_TRUE(asked.cancel_is_default) << "Enter would abandon the running fill";
}

TEST(AllowWindowClose, AsksAgainForTheNextWindowWhileTheFlagStaysSet)
{
    FillGuard guard;
    set_fill_active(guard, true);
    testing::FakeDialogs dialogs;
    // Two answers are scripted for two closes. The first window is let go, but the flag stays set,
    // so the second close asks again and follows the refusal.
    dialogs.script_answers({true, false});

    EXPECT_TRUE(allow_window_close(guard, dialogs));
    EXPECT_FALSE(allow_window_close(guard, dialogs));
    EXPECT_EQ(dialogs.questions().size(), 2u);
}

}  // namespace
}  // namespace quillbird::app
