// A store save killed at any point leaves the file as one whole save wrote it; the next run clears the save's
// temporary file and saves over it.
#include "store/json_store.hpp"
#include "support/beside_test_program.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace quillbird::faults {
namespace {

using testing::names_in;

// A name ending in ".part" marks a save's temporary file, present only while a save is under way
// or after one was killed.
bool has_temp_file(const std::filesystem::path& folder)
{
    const auto names = names_in(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.ends_with(".part"); });
}

// The saver, killed after `saves` whole saves while the next one has its temporary file open.
void kill_saver_mid_save(const std::filesystem::path& store_file, int saves)
{
    // The saver's standard output goes into this pipe, so each finished save arrives as one line
    // here.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child gets no copy of the read end, and the parent closes its write end after the spawn,
    // so fgets sees end of file once the saver exits.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string saver = testing::beside_test_program("store_saver").string();
    const std::string path = store_file.string();
    char* argv[] = {const_cast<char*>(saver.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, saver.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    FILE* reports = ::fdopen(out[0], "r");
    char line[64];
    int seen = 0;
    // Each line read is one save finished; if the saver exits early, fgets fails and seen stays
    // below saves.
    while (seen < saves && std::fgets(line, sizeof line, reports)) {
        ++seen;
    }
    // Waits for the next save's temporary file, so the kill lands while that save is writing; this
    // wait is skipped when the saver ended early.
    while (seen == saves && !has_temp_file(store_file.parent_path())) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(pid, SIGKILL);
    std::fclose(reports);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked only after waitpid, so the child is reaped even when this assertion fails.
    ASSERT_EQ(seen, saves) << "the saver ended early";
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(KilledStoreSave, LeavesTheFileWholeAndSavableWhereverTheKillLands)
{
    testing::TempDir dir;
    const auto file = dir.path() / "settings.json";
    // Every round kills a saver in the same folder, so each starts from the file the previous kill
    // left.
    for (int saves = 1; saves <= 5; ++saves) {
        SCOPED_TRACE(saves);
        kill_saver_mid_save(file, saves);

        const auto kept = nlohmann::json::parse(testing::read_file(file), nullptr, false);
        ASSERT_TRUE(kept.is_object());
        // At least `saves`: a further save may finish between the last line read and the kill.
        EXPECT_GE(kept.value("count", 0L), saves);
        // The full 256 KiB of padding shows the file was not torn.
        EXPECT_EQ(kept.value("padding", std::string()).size(), 256U * 1024U);

        store::StoreFiles next_run(dir.path());
        // Opening the store folder removes the killed save's temporary file, leaving only the
        // store file.
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"});
        auto reopened = next_run.open("settings.json");
        ASSERT_TRUE(reopened);
        (*reopened)->set("count", 0);
        EXPECT_TRUE((*reopened)->save());
    }
}

}  // namespace
}  // namespace quillbird::faults
