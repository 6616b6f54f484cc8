#include "app/second_launch.hpp"

#include "logging/log.hpp"
#include "pdf_intake/accept.hpp"
#include "settings/settings_store.hpp"

#include <filesystem>
#include <utility>

namespace quillbird::app {

namespace {

// The second launch's working folder is where its relative arguments were typed.
std::string absolute_against(const std::string& argument, const std::string& working_dir)
{
    const std::filesystem::path path(argument);
    if (path.is_absolute() || working_dir.empty()) {
        return argument;
    }
    return (std::filesystem::path(working_dir) / path).string();
}

// A main window built again is built with the stored setting: its page applying the settings then changes nothing,
// and so does not raise Settings over it.
bool stored_always_on_top(const AppHandle& app)
{
    const auto stored = settings::load_settings(app);
    return stored && stored->always_on_top;
}

// Built before anything is handed over: the new page reads the current PDF and a pending link from the back end
// when it starts, so what the launch hands over reaches it although it does not listen yet.
void show_main_window(const AppHandle& app, bool plain_launch)
{
    if (!app.windows.has_window(kMainWindowLabel)) {
        if (!app.windows.reopen(kMainWindowLabel, stored_always_on_top(app))) {
            logging::warn(logging::target::kApp, "the main window could not be built again for a later launch");
        }
    } else if (plain_launch) {
        app.windows.focus(kMainWindowLabel);
    }
}

}  // namespace

void on_second_instance(const AppHandle& app,
                        DeepLinks& deep_links,
                        std::span<const std::string> args,
                        const std::string& working_dir)
{
    show_main_window(app, args.size() < 2);
    deep_links.handle_launch(args);
    if (args.size() < 2) {
        return;
    }
    const auto accepted = pdf_intake::accept_external_pdf(
        app, absolute_against(args[1], working_dir), pdf_intake::PdfSource::SingleInstance);
    if (!accepted) {
        logging::warn(logging::target::kApp, "failed to accept pdf from second instance: {}", accepted.error());
    }
}

SecondLaunchQueue::SecondLaunchQueue(AppHandle app, DeepLinks& deep_links)
    : app_(std::move(app))
    , deep_links_(deep_links)
{}

void SecondLaunchQueue::take(single_instance::Launch launch)
{
    waiting_.push_back(std::move(launch));
    if (app_.dialogs.asking()) {
        bring_question_forward();
    }
    handle_waiting();
}

// Another program's window may cover the question: the user started the program again to find it.
void SecondLaunchQueue::bring_question_forward()
{
    app_.windows.focus(kMainWindowLabel);
    app_.dialogs.bring_question_forward();
}

void SecondLaunchQueue::handle_waiting()
{
    if (handling_) {
        return;  // the launch being handled asks its question: the loop below takes the rest after the answer
    }
    if (app_.dialogs.asking()) {
        // A drop's or the page's question: nothing below runs until it is answered.
        app_.dialogs.after_answers([this] { handle_waiting(); });
        return;
    }

    // Cleared however handling ends, so one failed launch does not hold up every later one.
    struct Handling
    {
        bool& flag;

        ~Handling() { flag = false; }
    };

    handling_ = true;
    const Handling handling{handling_};
    while (!waiting_.empty()) {
        const auto next = std::move(waiting_.front());
        waiting_.pop_front();
        on_second_instance(app_, deep_links_, next.args, next.working_dir);
    }
}

}  // namespace quillbird::app
