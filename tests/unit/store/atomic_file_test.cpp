/*
 * Tests the naming and sweeping of the temporary files that writes go through before they are
 * moved into place. A temporary name is a dot, "quillbird-", sixteen lower-case hex digits and
 * ".part". remove_leftover_temp_files deletes only regular files of the current user that have
 * exactly that name and that no TempFile still holds. The last tests sweep while a TempFile is
 * being created, written and finished, and check that its file survives until it is published.
 */
#include "store/atomic_file.hpp"

#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillbird::store {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;

constexpr std::string_view kLeftover = ".quillbird-0123456789abcdef.part";

TEST(TempFileName, IsTheNameTempFilesGet)
{
    // The value is written as sixteen zero-padded hex digits: 0x2a becomes fourteen zeros followed
    // by 2a.
    EXPECT_EQ(temp_file_name(0x0123456789abcdefULL), kLeftover);
    EXPECT_EQ(temp_file_name(0x2a), ".quillbird-000000000000002a.part");
    // The largest value still fits the sixteen-digit form that the check accepts.
    EXPECT_TRUE(is_temp_file_name(temp_file_name(~0ULL)));
}

TEST(RemoveLeftoverTempFiles, RemovesOnlyAbandonedTemporaryFilesOfThisUser)
{
    // Entry kinds that the sweep must tell apart by what they are, not by their name.
    enum class Kind
    {
        File,
        Folder,
        LinkToAFileOutside,
        Pipe,
        FileOfAnotherUser,
    };

    struct Row
    {
        const char* name;
        std::string file_name;
        Kind kind;
        bool removed;
    };

    // Only the first two rows are removed: they are well-formed names on regular files. Every
    // other row differs either in the name or in the kind of entry.
    const std::vector<Row> rows = {
        {"a leftover", std::string(kLeftover), Kind::File, true},
        {"another leftover", ".quillbird-fedcba9876543210.part", Kind::File, true},
        {"upper-case digits", ".quillbird-0123456789ABCDEF.part", Kind::File, false},
        {"fifteen digits", ".quillbird-0123456789abcde.part", Kind::File, false},
        {"seventeen digits", ".quillbird-0123456789abcdef0.part", Kind::File, false},
        {"a letter that is no digit", ".quillbird-0123456789abcdeg.part", Kind::File, false},
        {"another word", ".quillbird-settings.part", Kind::File, false},
        {"not hidden", "quillbird-0123456789abcdef.part", Kind::File, false},
        {"a further extension", ".quillbird-0123456789abcdef.part.pdf", Kind::File, false},
        {"another extension", ".quillbird-0123456789abcdef.partial", Kind::File, false},
        {"the user's own file", "form.pdf", Kind::File, false},
        {"a folder", ".quillbird-1111111111111111.part", Kind::Folder, false},
        {"a link, not followed", ".quillbird-2222222222222222.part", Kind::LinkToAFileOutside, false},
        {"a pipe, never opened", ".quillbird-3333333333333333.part", Kind::Pipe, false},
        {"another user's", ".quillbird-4444444444444444.part", Kind::FileOfAnotherUser, false},
    };
    TempDir outside;
    // The link's target carries a leftover name itself, so a sweep that followed the link could
    // delete it.
    const auto target = outside.write(std::string(kLeftover), "the link's target");
    TempDir folder;
    std::set<std::string> kept;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto path = folder.path() / row.file_name;
        switch (row.kind) {
        case Kind::File:
            folder.write(row.file_name, "partial");
            break;
        case Kind::Folder:
            // A file inside the folder makes it non-empty, so a wrongly removed folder would show.
            folder.write(row.file_name + "/inside", "x");
            break;
        case Kind::LinkToAFileOutside:
            fs::create_symlink(target, path);
            break;
        case Kind::Pipe:
            // Opening a pipe that has no writer blocks, so a sweep that opened it would hang the
            // test.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::FileOfAnotherUser:
            // Skipping here also keeps the row out of kept, since its file is never made.
            if (::geteuid() != 0) {
                continue;  // only root can give a file away
            }
            folder.write(row.file_name, "theirs");
            // Hands the file to another user and group, so its owner is no longer the one running
            // the sweep.
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
            break;
        }
        if (!row.removed) {
            kept.insert(row.file_name);
        }
    }

    remove_leftover_temp_files(folder.path());

    // What remains must be exactly the entries that were created and marked not removed.
    EXPECT_EQ(names_in(folder.path()), kept);
    EXPECT_EQ(testing::read_file(target), "the link's target");
    // The folder's content survives, so the sweep did not descend into it.
    EXPECT_EQ(testing::read_file(folder.path() / ".quillbird-1111111111111111.part/inside"), "x");
}

// Regression: the file was unlocked once written, before its move, so a sweep then removed a finished download.
TEST(RemoveLeftoverTempFiles, PassesOverAFileUntilItIsInPlace)
{
    TempDir folder;
    auto writing = TempFile::create_in(folder.path(), false);
    ASSERT_TRUE(writing.has_value()) << writing.error().message();
    ASSERT_TRUE(writing->append("%PDF-1.7").has_value());

    remove_leftover_temp_files(folder.path());
    EXPECT_TRUE(fs::exists(writing->path())) << "swept while being written";

    // finish completes the content, but the file still has its temporary name.
    ASSERT_TRUE(writing->finish().has_value());
    remove_leftover_temp_files(folder.path());
    EXPECT_TRUE(fs::exists(writing->path())) << "swept once written, before its move";

    const auto target = folder.path() / "done.pdf";
    // publish_no_replace moves the file to a name that is not yet taken and reports true when it
    // has done so.
    ASSERT_EQ(writing->publish_no_replace(target), true);
    EXPECT_EQ(testing::read_file(target), "%PDF-1.7");
}

// Regression: a new file was opened first and locked after, and a sweep of another instance could take it in
// between. A race, so it is run many times; the count bounds the test, not a clock.
TEST(RemoveLeftoverTempFiles, NeverTakesAFileBeingCreated)
{
    TempDir folder;
    std::atomic<bool> creating = true;
    // Sweeps without pause while the main thread creates files, to widen the window for the race.
    std::thread sweeper([&] {
        while (creating) {
            remove_leftover_temp_files(folder.path());
        }
    });
    int taken = 0;
    for (int round = 0; round < 10000; ++round) {
        auto created = TempFile::create_in(folder.path(), false);
        if (!created) {
            ADD_FAILURE() << created.error().message();  // no ASSERT: the sweeper must be joined
            break;
        }
        // A file that is already gone right after create_in returned was taken by the sweeper.
        taken += fs::exists(created->path()) ? 0 : 1;
    }
    // Clearing the flag ends the sweeper's loop so that join returns.
    creating = false;
    sweeper.join();
    EXPECT_EQ(taken, 0);
}

TEST(RemoveLeftoverTempFiles, IgnoresAFolderThatIsNotThere)
{
    TempDir folder;
    // Neither a missing path nor a path to a regular file may throw or change anything.
    remove_leftover_temp_files(folder.path() / "gone");
    remove_leftover_temp_files(folder.write("a-file", "x"));
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"a-file"});
}

}  // namespace
}  // namespace quillbird::store
