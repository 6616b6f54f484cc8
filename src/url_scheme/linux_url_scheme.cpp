#include "app_context/folders.hpp"
#include "config/child_environment.hpp"
#include "store/atomic_file.hpp"
#include "url_scheme/url_scheme.hpp"

#include <fmt/format.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace quillbird::url_scheme {

namespace {

// A desktop entry's Exec value: quoted, the reserved characters escaped for the quoting, and every backslash of
// that doubled again by the file format's own string escapes.
std::string exec_quoted(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
        }
        if (c != '\\') {
            quoted += c;
        }
    }
    return quoted + "\"";
}

void run_quietly(const std::vector<std::string>& command)
{
    if (const auto child = config::start_program(command)) {
        int status = 0;
        waitpid(*child, &status, 0);
    }
}

// The registration runs at every start, and xdg-mime (a shell script that starts several more programs) would
// otherwise take the processor from the window's first paint on a machine with few cores. The program inherits
// the idle policy of the thread that starts it; that thread is its own, so no pool thread is left at idle.
void run_quietly_when_idle(const std::vector<std::string>& command)
{
    try {
        std::thread([&command] {
            const sched_param no_priority{};
            sched_setscheduler(0, SCHED_IDLE, &no_priority);
            run_quietly(command);
        }).join();
    } catch (const std::system_error&) {
        run_quietly(command);  // no thread to be had: at the usual priority
    }
}

}  // namespace

std::string desktop_entry_text(std::string_view scheme, const std::filesystem::path& executable)
{
    return fmt::format(
        "[Desktop Entry]\nType=Application\nName=Quillbird Desktop\nExec={} %u\nTerminal=false\nNoDisplay=true\n"
        "MimeType=x-scheme-handler/{};\n",
        exec_quoted(executable.string()),
        scheme);
}

std::filesystem::path current_executable()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}

void register_url_scheme(std::string_view scheme,
                         std::string_view identifier,
                         const std::filesystem::path& executable,
                         const config::EnvReader& env)
{
    const auto data_home = app_context::xdg_data_home(env);
    if (!data_home || executable.empty()) {
        return;
    }
    const auto dir = *data_home / "applications";
    const std::string entry_name = fmt::format("{}-url-handler.desktop", identifier);
    const std::string entry = desktop_entry_text(scheme, executable);
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    if (!store::replace_file_atomically(dir / entry_name, entry)) {
        return;
    }
    run_quietly_when_idle({"xdg-mime", "default", entry_name, fmt::format("x-scheme-handler/{}", scheme)});
}

}  // namespace quillbird::url_scheme
