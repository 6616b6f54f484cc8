#pragma once

#include "app/app_handle.hpp"
#include "app/deep_links.hpp"
#include "single_instance/single_instance.hpp"

#include <deque>
#include <span>
#include <string>

namespace quillbird::app {

// A later launch of the program, forwarded to this running instance. The main window comes first: built again,
// with the stored always-on-top, when it was closed while another window kept the program running, brought forward
// when the launch carries no argument. Then the launch's link goes to the deep-link subscribers, and its first
// argument, made absolute against the launch's own working folder, is offered as the current PDF. Main thread: taking
// the PDF may ask the user.
void on_second_instance(const AppHandle& app,
                        DeepLinks& deep_links,
                        std::span<const std::string> args,
                        const std::string& working_dir);

// Later launches, handled one at a time in the order they came. A question's modal loop runs main-thread work posted
// meanwhile: a launch that arrives while any question is open (a launch's, a drop's, the page's) brings that question
// forward and waits for its answer instead of stacking a second question over it. Main thread only.
class SecondLaunchQueue
{
public:
    SecondLaunchQueue(AppHandle app, DeepLinks& deep_links);

    void take(single_instance::Launch launch);

private:
    void bring_question_forward();
    void handle_waiting();

    AppHandle app_;
    DeepLinks& deep_links_;
    std::deque<single_instance::Launch> waiting_;
    bool handling_ = false;
};

}  // namespace quillbird::app
