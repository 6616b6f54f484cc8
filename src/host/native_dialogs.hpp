// Message, question and file dialogs of the desktop, always shown from the main thread.
#pragma once

#include "app/app_handle.hpp"

#include <functional>
#include <vector>

class wxDialog;

namespace quillbird::host {

class NativeDialogs : public app::Dialogs
{
public:
    bool ask(const app::MessageDialog& dialog) override;
    void message(const app::MessageDialog& dialog) override;
    std::vector<std::string> open_files(const app::OpenFileDialog& dialog) override;

    bool asking() override;
    void bring_question_forward() override;
    void after_answers(std::function<void()> then) override;

private:
    bool show_question(const app::MessageDialog& dialog);

    // Main thread only. A question's modal loop may run work that asks another: the last one is in front.
    std::vector<wxDialog*> open_questions_;
    std::vector<std::function<void()>> after_answers_;
};

}  // namespace quillbird::host
