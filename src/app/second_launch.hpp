#pragma once

#include "app/app_handle.hpp"
#include "app/deep_links.hpp"

#include <span>
#include <string>

namespace quillbird::app {

// A later launch of the program, forwarded to this running instance: its link goes to the deep-link subscribers,
// and its first argument, made absolute against the launch's own working folder, is offered as the current PDF.
// Main thread: taking the PDF may ask the user.
void on_second_instance(const AppHandle& app,
                        DeepLinks& deep_links,
                        std::span<const std::string> args,
                        const std::string& working_dir);

}  // namespace quillbird::app
