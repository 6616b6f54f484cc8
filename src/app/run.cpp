#include "app/run.hpp"

#include "app/initial_pdf.hpp"
#include "app/runtime.hpp"
#include "app/setup.hpp"
#include "app_context/app_context.hpp"
#include "app_context/folders.hpp"
#include "config/build_config.hpp"
#include "host/desktop_app.hpp"
#include "host/platform/stack_thread.hpp"
#include "logging/configure.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

namespace quillbird::app {

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr std::size_t kWorkerThreads = 4;
constexpr std::size_t kBlockingThreads = 2;

std::vector<std::string> arguments_of(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path working_directory()
{
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : cwd;
}

// The context is large; it is built on a thread of its own so the main thread's stack does not limit it.
app_context::AppContext build_context_on_its_own_thread(app_context::AssetTable assets)
{
    std::optional<app_context::AppContext> context;
    bool failed = false;
    const auto started =
        host::platform::run_on_thread_with_stack("app-context", kContextThreadStack, [&context, &failed, assets] {
            try {
                context.emplace(app_context::generate_app_context(assets));
            } catch (const std::exception&) {
                failed = true;
            }
        });
    if (!started) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().c_str());
        std::abort();
    }
    if (failed || !context) {
        std::fputs("creating the application context failed\n", stderr);
        std::exit(101);
    }
    return std::move(*context);
}

std::expected<void, std::string> configure_logging(const app_context::AppFolders& folders)
{
    auto configured = logging::configure(logging::LogConfig{.log_dir = folders.log_dir, .to_stdout = true});
    if (!configured) {
        return std::unexpected(configured.error().diagnostic().value_or(configured.error().message()));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> run(int& argc, char** argv)
{
    const auto args = arguments_of(argc, argv);
    // Held for the application state, which takes it as the current PDF.
    const auto initial_pdf = initial_pdf_from_args(args, working_directory());

    const auto folders = app_context::app_folders(config::kAppIdentifier);
    if (!folders) {
        return std::unexpected(std::string("the per-user folders cannot be determined: HOME is not set"));
    }
    if (auto logging_ready = configure_logging(*folders); !logging_ready) {
        return logging_ready;
    }

    Runtime runtime(kWorkerThreads, kBlockingThreads);
    host::HostOptions options{
        .context = build_context_on_its_own_thread(app_context::embedded_asset_table()),
        .setup_hook = [&runtime, log_dir = folders->log_dir] { setup_app(runtime, log_dir); },
    };

    wxApp::SetInstance(new host::DesktopApp(std::move(options)));
    if (!wxEntryStart(argc, argv)) {
        return std::unexpected(std::string("the windowing system could not be initialised (is a display available?)"));
    }

    struct EntryCleanup
    {
        ~EntryCleanup() { wxEntryCleanup(); }
    } cleanup;

    if (!wxTheApp->CallOnInit()) {
        return std::unexpected(std::string("the application could not create its windows"));
    }
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    runtime.shutdown();
    return {};
}

int app_main(int argc, char** argv)
{
    if (auto result = run(argc, argv); !result) {
        std::fprintf(stderr, "Fatal: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace quillbird::app
