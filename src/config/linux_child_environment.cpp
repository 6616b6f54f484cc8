#include "config/child_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern char** environ;

namespace quillbird::config {

namespace {

std::vector<std::string>& names_set_for_this_process()
{
    static std::vector<std::string> names;
    return names;
}

bool names_one_of_ours(std::string_view entry)
{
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

}  // namespace quillbird::config
