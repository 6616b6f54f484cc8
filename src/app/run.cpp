#include "app/run.hpp"

#include "api/http_client.hpp"
#include "app/app_state.hpp"
#include "app/close_guard.hpp"
#include "app/commands.hpp"
#include "app/dispatcher.hpp"
#include "app/fill_guard.hpp"
#include "app/initial_pdf.hpp"
#include "app/runtime.hpp"
#include "app/setup.hpp"
#include "app_context/app_context.hpp"
#include "app_context/folders.hpp"
#include "app_context/permissions.hpp"
#include "config/build_config.hpp"
#include "host/bridge.hpp"
#include "host/desktop_app.hpp"
#include "host/main_thread.hpp"
#include "host/native_dialogs.hpp"
#include "host/platform/process.hpp"
#include "host/platform/stack_thread.hpp"
#include "host/plugins.hpp"
#include "host/webview_log_sink.hpp"
#include "host/window_manager.hpp"
#include "ipc/event_hub.hpp"
#include "logging/configure.hpp"
#include "logging/log.hpp"
#include "store/json_store.hpp"

#include <atomic>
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
    logging::LogConfig config;
    config.log_dir = folders.log_dir;
    auto configured = logging::configure(config);
    if (!configured) {
        return std::unexpected(configured.error().diagnostic().value_or(configured.error().message()));
    }
    return {};
}

// Keeps an output attached for as long as the objects it writes to live.
class ScopedSink
{
public:
    explicit ScopedSink(spdlog::sink_ptr sink)
        : sink_(std::move(sink))
    {
        logging::add_sink(sink_);
    }

    ~ScopedSink() { logging::remove_sink(sink_); }

    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    spdlog::sink_ptr sink_;
};

// Pages never open windows of their own: web links go to the system browser, anything else is refused.
void open_link_in_browser(oauth::Opener& opener, const std::string& url)
{
    if (!app_context::opener_url_allowed(url)) {
        logging::warn(logging::target::kHost, "new window refused: {}", url);
        return;
    }
    if (auto opened = opener.open_url(url); !opened) {
        logging::warn(logging::target::kHost, "could not open {} in the browser", url);
    }
}

// Runs the wx event loop with the given application until its last window is gone.
std::expected<void, std::string> run_event_loop(int& argc, char** argv, host::HostOptions options)
{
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
    host::MainThread::close();
    return {};
}

}  // namespace

std::expected<void, std::string> run(int& argc, char** argv)
{
    const auto args = arguments_of(argc, argv);
    auto initial_pdf = initial_pdf_from_args(args, working_directory());

    const auto folders = app_context::app_folders(config::kAppIdentifier);
    if (!folders) {
        return std::unexpected(std::string("the per-user folders cannot be determined: HOME is not set"));
    }
    if (auto logging_ready = configure_logging(*folders); !logging_ready) {
        return logging_ready;
    }

    Runtime runtime(kWorkerThreads, kBlockingThreads);
    store::StoreFiles stores(folders->data_dir);
    AppState state(std::move(initial_pdf), std::make_shared<api::HttpClient>());
    FillGuard fill_guard;
    ipc::EventHub events(&host::post_to_page);
    ScopedSink page_log(std::make_shared<host::WebViewLogSink>(events));
    host::NativeDialogs dialogs;
    const auto opener = oauth::make_system_opener();
    const auto context = build_context_on_its_own_thread(app_context::embedded_asset_table());

    std::atomic<bool> restart_requested{false};
    host::PluginHost plugins({
        .events = events,
        .dialogs = dialogs,
        .opener = *opener,
        .package = context.package_info,
        .request_restart =
            [&restart_requested] {
                restart_requested = true;
                host::MainThread::post(&host::destroy_all_windows);
            },
    });

    host::Bridge* bridge = nullptr;
    host::WindowManager windows(
        context.assets,
        context.default_window_icon,
        {
            .may_close = [&fill_guard, &dialogs](host::AppWindow&) { return allow_window_close(fill_guard, dialogs); },
            .destroyed = [&events](const std::string& label) { events.forget_window(label); },
            .open_externally = [&opener](const std::string& url) { open_link_in_browser(*opener, url); },
            .prepare_web_view = [&bridge](host::AppWindow& window) { bridge->attach(window); },
        });
    const AppHandle app{windows, dialogs, events, runtime, stores, state, fill_guard};
    const Dispatcher dispatcher(all_commands(), app);
    host::Bridge page_bridge(dispatcher, plugins);
    bridge = &page_bridge;

    auto loop =
        run_event_loop(argc,
                       argv,
                       host::HostOptions{
                           .context = context,
                           .windows = windows,
                           .setup_hook = [&runtime, log_dir = folders->log_dir] { setup_app(runtime, log_dir); },
                       });
    runtime.shutdown();
    if (loop && restart_requested) {
        logging::info(logging::target::kApp, "restarting");
        host::platform::restart_process(argc, argv);
    }
    return loop;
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
