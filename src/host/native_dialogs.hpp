// Message, question and file dialogs of the desktop, always shown from the main thread.
#pragma once

#include "app/app_handle.hpp"

namespace quillbird::host {

class NativeDialogs : public app::Dialogs
{
public:
    bool ask(const app::MessageDialog& dialog) override;
    void message(const app::MessageDialog& dialog) override;
    std::vector<std::string> open_files(const app::OpenFileDialog& dialog) override;
};

}  // namespace quillbird::host
