/*
 * Remembers the variables this process set for itself, so that programs it spawns get the
 * environment it was given without them. set_for_this_process records each name it actually sets,
 * ChildEnvironment filters environ against that list, and start_program hands the filtered list to
 * posix_spawnp.
 */
#include "config/child_environment.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace quillbird::config {

namespace {

std::vector<std::string>& names_set_for_this_process()
{
    static std::vector<std::string> names;
    return names;
}

bool names_one_of_ours(std::string_view entry)
{
    // An entry without '=' makes find return npos, so the whole entry is taken as the name.
    const auto name = entry.substr(0, entry.find('='));
    for (const auto& own : names_set_for_this_process()) {
        if (name == own) {
            return true;
        }
    }
    return false;
}

}  // namespace

void set_for_this_process(const char* name, const char* value)
{
    // A variable the user already set, even to the empty string, is left alone and not recorded,
    // so children still receive it.
    if (std::getenv(name) != nullptr) {
        return;
    }
    if (::setenv(name, value, 0) == 0) {
        names_set_for_this_process().emplace_back(name);
    }
}

ChildEnvironment::ChildEnvironment()
{
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!names_one_of_ours(*entry)) {
            entries_.push_back(*entry);
        }
    }
    entries_.push_back(nullptr);
}

std::expected<pid_t, int> start_program(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), ChildEnvironment().data());
        error != 0) {
        return std::unexpected(error);
    }
    return pid;
}

}  // namespace quillbird::config
