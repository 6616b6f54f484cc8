#pragma once

#include "app/runtime.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quillbird::app {

struct SetupSteps
{
    // Registers the application's URL scheme with the operating system; slow, so it runs on the blocking pool.
    std::function<void()> register_scheme;
    // Connects incoming deep links (and later launches) to their handlers.
    std::function<void()> listen_for_links;
    // Removes what killed downloads left; it lists folders, which a network folder makes slow, so it runs on the
    // blocking pool.
    std::function<void()> sweep_leftover_downloads;
};

// A download killed part-way leaves its temporary file where the file was going: the Downloads folder (Drive
// files) or beside the PDF that was filled. Removes those in the folders a start can name, the Downloads folder and
// the folder of the PDF the launch was given. Safe beside downloads under way: each holds its file until it is in
// place.
void remove_leftover_downloads(const std::optional<std::filesystem::path>& downloads,
                               const std::optional<std::string>& initial_pdf);

// The setup hook, run once on the main thread when the event loop is ready. Never fails and never blocks:
// the scheme registration, the sweep of leftover downloads and log pruning go to the blocking pool.
void setup_app(Runtime& runtime, const std::filesystem::path& log_dir, const SetupSteps& steps);

}  // namespace quillbird::app
