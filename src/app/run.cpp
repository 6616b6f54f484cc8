/*
 * Assembles and runs the desktop application. run resolves the launch's PDF argument, the per-user
 * folders and logging, then claims the single instance and returns early when a running instance
 * took the launch. It then builds the services, the application context, the updater, the plugin
 * host, the window manager and the dispatcher as locals of run that the AppHandle and the
 * callbacks reference, so all of them must outlive the event loop. After the loop, waiting browser
 * flows are cancelled and the runtime gets a bounded time to finish before the process restarts,
 * returns or ends without unwinding.
 */
#include "app/run.hpp"

#include "api/clock.hpp"
#include "api/http_client.hpp"
#include "app/app_state.hpp"
#include "app/close_guard.hpp"
#include "app/commands.hpp"
#include "app/deep_links.hpp"
#include "app/dispatcher.hpp"
#include "app/fill_guard.hpp"
#include "app/initial_pdf.hpp"
#include "app/runtime.hpp"
#include "app/second_launch.hpp"
#include "app/setup.hpp"
#include "app_context/app_context.hpp"
#include "app_context/folders.hpp"
#include "app_context/permissions.hpp"
#include "auth/callback.hpp"
#include "auth/types.hpp"
#include "browser_flow/browser_flow.hpp"
#include "config/build_config.hpp"
#include "config/endpoints.hpp"
#include "host/bridge.hpp"
#include "host/desktop_app.hpp"
#include "host/main_thread.hpp"
#include "host/native_dialogs.hpp"
#include "host/platform/file_drops.hpp"
#include "host/platform/process.hpp"
#include "host/platform/stack_thread.hpp"
#include "host/platform/web_engine.hpp"
#include "host/plugins.hpp"
#include "host/webview_log_sink.hpp"
#include "host/window_manager.hpp"
#include "integrations/google/connect_commands.hpp"
#include "integrations/google/drive/downloads_folder.hpp"
#include "integrations/google/drive/open_with.hpp"
#include "integrations/google/drive/picker.hpp"
#include "ipc/event_hub.hpp"
#include "logging/configure.hpp"
#include "logging/log.hpp"
#include "secrets/credential_store.hpp"
#include "single_instance/single_instance.hpp"
#include "store/json_store.hpp"
#include "text/utf8.hpp"
#include "updater/install.hpp"
#include "updater/manifest.hpp"
#include "updater/plugin.hpp"
#include "updater/updater.hpp"
#include "url_scheme/url_scheme.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace quillbird::app {

namespace {

// The 8 MiB that the abort message below names; the context build runs on a thread with this much
// stack.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
constexpr std::size_t kBlockingThreads = 2;
// How long the pools may keep running after the windows are gone before the process ends without
// unwinding.
constexpr std::chrono::seconds kExitPatience{5};

std::vector<std::string> arguments_of(int argc, char** argv)
{
    // Every argument is kept, including the program path at index 0, so args[1] is the first user
    // argument.
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path working_directory()
{
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    // On failure the empty path is returned, and joining an empty base to a relative argument
    // leaves it relative.
    return error ? std::filesystem::path() : cwd;
}

// The context is large; it is built on a thread of its own so the main thread's stack does not limit it.
app_context::AppContext build_context_on_its_own_thread(app_context::AssetTable assets)
{
    // The thread writes into these locals by reference and they are read right after the call, so
    // the call must have finished the thread by then; assets is captured by copy.
    std::optional<app_context::AppContext> context;
    bool failed = false;
    const auto started =
        host::platform::run_on_thread_with_stack("app-context", kContextThreadStack, [&context, &failed, assets] {
            try {
                context.emplace(app_context::generate_app_context(assets));
            } catch (const std::exception&) {
                // Only std::exception is caught here; such a failure turns into exit code 101
                // below instead of leaving the thread.
                failed = true;
            }
        });
    // A thread that cannot even be started aborts the process, while a failed build exits with
    // 101.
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
        // The error's diagnostic is preferred over its message when it has one.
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
        // The destructor removes the sink again; in run this object is declared after the event
        // hub the sink writes to, so it is removed before the hub is destroyed.
        logging::add_sink(sink_);
    }

    ~ScopedSink() { logging::remove_sink(sink_); }

    ScopedSink(const ScopedSink&) = delete;
    ScopedSink& operator=(const ScopedSink&) = delete;

private:
    spdlog::sink_ptr sink_;
};

// Our windows never leave the app and pages never open windows of their own: web and mail links go to the
// system browser, without the page's opener grant; anything else is refused.
void open_link_in_browser(oauth::Opener& opener, const std::string& url)
{
    // Only URLs that link_opens_in_browser accepts are opened; anything else is logged and
    // dropped, and the page gets no reply.
    if (!app_context::link_opens_in_browser(url)) {
        logging::warn(logging::target::kHost, "navigation off the app's origin refused: {}", url);
        return;
    }
    // The completion gets its own copy of url to put in its warning.
    opener.open_url(url, [url](Result<void> opened) {
        if (!opened) {
            logging::warn(logging::target::kHost, "could not open {} in the browser", url);
        }
    });
}

// Files dragged onto a window reach its page as events carrying their full paths.
void forward_file_drops(host::AppWindow& window, ipc::EventHub& events)
{
    host::platform::watch_file_drops(
        *window.web_view(), [&events, label = window.label()](const host::platform::DropEvent& drop) {
            // Indexed by the phase's underlying value, so this order must follow the order of the
            // DropPhase enumerators.
            static constexpr std::array<std::string_view, 4> kNames = {
                "quillbird://drag-enter", "quillbird://drag-over", "quillbird://drag-drop", "quillbird://drag-leave"};
            nlohmann::ordered_json payload = nlohmann::ordered_json::object();
            // A Leave carries an empty object; every other phase carries the paths and the pointer
            // position.
            if (drop.phase != host::platform::DropPhase::Leave) {
                payload = {{"paths", drop.paths}, {"position", {{"x", drop.x}, {"y", drop.y}}}};
            }
            events.emit_to(label, kNames[static_cast<std::size_t>(drop.phase)], payload);
        });
}

// Runs the wx event loop with the given application until its last window is gone. wx sees only the arguments
// that are UTF-8: it would stop the start with a modal box for any other, and the program counts those as absent.
std::expected<void, std::string> run_event_loop(std::span<char*> arguments, host::HostOptions options)
{
    std::vector<char*> utf8_arguments;
    // Non-UTF-8 arguments are dropped here just as initial_pdf_from_args ignores them, so wx and
    // the program agree that they are absent.
    std::copy_if(arguments.begin(), arguments.end(), std::back_inserter(utf8_arguments), [](const char* argument) {
        return text::is_utf8(argument);
    });
    // argc is taken before the terminating null is appended, which keeps argv[argc] null.
    int argc = static_cast<int>(utf8_arguments.size());
    utf8_arguments.push_back(nullptr);
    wxApp::SetInstance(new host::DesktopApp(std::move(options)));
    if (!wxEntryStart(argc, utf8_arguments.data())) {
        return std::unexpected(std::string("the windowing system could not be initialised (is a display available?)"));
    }

    // Runs wxEntryCleanup on every return after a successful start, including the one where
    // CallOnInit fails.
    struct EntryCleanup
    {
        ~EntryCleanup() { wxEntryCleanup(); }
    } cleanup;

    if (!wxTheApp->CallOnInit()) {
        return std::unexpected(std::string("the application could not create its windows"));
    }
    // OnRun returns once the last window is gone; OnExit and then MainThread::close follow in that
    // order.
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    host::MainThread::close();
    return {};
}

// "quillbird-desktop caf\xe9.pdf (in /home/u)": a launch as a log line names it, with bytes that are not UTF-8
// escaped.
std::string launch_text(const single_instance::Launch& launch)
{
    std::vector<std::string> args;
    std::transform(launch.args.begin(), launch.args.end(), std::back_inserter(args), text::escape_non_utf8);
    return fmt::format("{} (in {})", fmt::join(args, " "), text::escape_non_utf8(launch.working_dir));
}

// Nothing when a running instance took this launch (the process then ends with 0). Without a working channel the
// program runs on its own and takes no later launches; a launch the running instance did not take ends the
// process, which never runs beside it.
std::expected<std::optional<std::unique_ptr<single_instance::Instance>>, std::string> claim_single_instance(
    const std::vector<std::string>& args)
{
    const auto identifier = config::kAppIdentifier;
    const single_instance::Launch launch{args, working_directory().string()};
    // Each claim result maps to one return: forwarded gives an empty optional, a failed hand-over
    // an error, an unavailable channel a null instance, and success the instance itself.
    auto claimed = single_instance::claim(identifier, single_instance::default_channel_dir(identifier), launch);
    if (std::holds_alternative<single_instance::ForwardedToRunningInstance>(claimed)) {
        return std::nullopt;
    }
    if (const auto* failed = std::get_if<single_instance::HandOverFailed>(&claimed)) {
        logging::warn(logging::target::kApp,
                      "launch not handed to the running instance ({}): {}",
                      failed->reason,
                      launch_text(launch));
        return std::unexpected("another instance is running and did not take this launch: " + failed->reason);
    }
    if (const auto* unavailable = std::get_if<single_instance::ChannelUnavailable>(&claimed)) {
        logging::warn(logging::target::kApp, "later launches cannot reach this instance: {}", unavailable->reason);
        // A null pointer, not an empty optional: run goes on as the only instance but listens for
        // no later launches.
        return std::unique_ptr<single_instance::Instance>();
    }
    return std::move(std::get<std::unique_ptr<single_instance::Instance>>(claimed));
}

DeepLinkHandlers deep_link_handlers()
{
    return DeepLinkHandlers{.callback = &auth::handle_auth_callback,
                            .drive_open = &integrations::google::drive::handle_drive_open_deep_link,
                            .drive_picker = &integrations::google::drive::handle_drive_picker_callback};
}

// Test builds that run the whole program record the installer's command instead of installing.
std::shared_ptr<updater::InstallRunner> install_runner()
{
    // Compiled out unless the build has test hooks; an unset or empty variable falls back to the
    // system runner.
    if constexpr (config::kTestHooks) {
        if (auto record = config::read_env("QUILLBIRD_UPDATE_INSTALL_RECORD"); record && !record->empty()) {
            return updater::recording_install_runner(*record);
        }
    }
    return updater::system_install_runner();
}

void register_own_scheme()
{
    // Registers the quillbird scheme for the current executable; run calls this only through the
    // setup steps.
    url_scheme::register_url_scheme("quillbird", config::kAppIdentifier, url_scheme::current_executable());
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
    // Logging is ready before the single-instance claim, so the claim's warnings reach the log.
    if (auto logging_ready = configure_logging(*folders); !logging_ready) {
        return logging_ready;
    }
    auto claimed = claim_single_instance(args);
    if (!claimed) {
        return std::unexpected(std::move(claimed.error()));
    }
    auto& instance = *claimed;
    // An empty optional means a running instance took the launch, and run ends with success.
    if (!instance) {
        logging::info(logging::target::kApp, "handed over to the running instance");
        return {};
    }

    Runtime runtime(kWorkerThreads, kBlockingThreads);
    store::StoreFiles stores(folders->data_dir);
    // launched_pdf copies initial_pdf here, before it is moved into AppState below; swapping the
    // two lines would hand the sweep a moved-from value.
    const auto sweep_leftover_downloads = [launched_pdf = initial_pdf] {
        remove_leftover_downloads(integrations::google::drive::find_downloads_folder(), launched_pdf);
    };
    AppState state(std::move(initial_pdf), std::make_shared<api::HttpClient>());
    FillGuard fill_guard;
    ipc::EventHub events(&host::post_to_page);
    ScopedSink page_log(std::make_shared<host::WebViewLogSink>(events));
    host::NativeDialogs dialogs;
    const auto opener = oauth::make_system_opener();
    const auto credentials = secrets::make_system_credential_store(config::kAppIdentifier);
    const auto endpoints = config::load_endpoints();
    const WallClock wall_clock = [] {
        return std::chrono::system_clock::now();
    };
    api::TimerSleeper sleeper;
    // Built before the updater, which reads its public key and the running version from it.
    const auto context = build_context_on_its_own_thread(app_context::embedded_asset_table());

    // Set by the restart request and read only after the event loop has returned.
    std::atomic<bool> restart_requested{false};
    // Loopback HTTP is allowed only in test-hook builds; when the updater asks to close, every
    // window is destroyed on the main thread, which ends the loop.
    updater::UpdaterPlugin updater_plugin(std::make_shared<updater::Updater>(
                                              updater::UpdaterConfig{
                                                  .endpoint = endpoints.update_endpoint,
                                                  .public_key = context.updater.pubkey,
                                                  .running_version = context.package_info.version_text,
                                                  .platform_keys = updater::platform_keys(),
                                                  .allow_loopback_http = config::kTestHooks,
                                              },
                                              api::HttpClient(),
                                              install_runner()),
                                          runtime,
                                          [] { host::MainThread::post(&host::destroy_all_windows); });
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
        .updater = updater_plugin,
    });

    // Set once page_bridge exists below; prepare_web_view dereferences it, so no web view may be
    // prepared before then.
    host::Bridge* bridge = nullptr;
    host::WindowManager windows(
        context.assets,
        context.windows,
        context.default_window_icon,
        {
            .may_close = [&fill_guard, &dialogs](host::AppWindow&) { return allow_window_close(fill_guard, dialogs); },
            .destroyed =
                [&events, &fill_guard](const std::string& label) {
                    // A destroyed window's event subscriptions and its fill state are dropped by
                    // label.
                    events.forget_window(label);
                    forget_fill_of_closed_window(fill_guard, label);
                },
            .open_externally = [&opener](const std::string& url) { open_link_in_browser(*opener, url); },
            .prepare_web_view =
                [&bridge, &events](host::AppWindow& window) {
                    bridge->attach(window);
                    forward_file_drops(window, events);
                },
        });
    // Shared with the commands through the handle; each is cancelled once the loop has ended.
    const auto sign_in_flow = std::make_shared<browser_flow::BrowserFlowState<auth::OAuthCallbackParams>>();
    const auto google_connect = std::make_shared<integrations::google::GoogleConnectSlot>();
    const auto drive_picker = std::make_shared<integrations::google::drive::DrivePickerFlowState>();
    // Every member refers to a local of run, so this handle and the copy the dispatcher keeps are
    // valid only while run is on the stack.
    const AppHandle app{
        .windows = windows,
        .dialogs = dialogs,
        .events = events,
        .runtime = runtime,
        .stores = stores,
        .state = state,
        .fill_guard = fill_guard,
        .credentials = *credentials,
        .opener = *opener,
        .endpoints = endpoints,
        .wall_clock = wall_clock,
        .sleeper = sleeper,
        .sign_in_flow = sign_in_flow,
        .google_connect = google_connect,
        .drive_picker = drive_picker,
    };
    const Dispatcher dispatcher(all_commands(), app);
    host::Bridge page_bridge(dispatcher, plugins, events);
    bridge = &page_bridge;

    // The launch's own arguments are handled before any link listener is subscribed.
    DeepLinks deep_links(context.deep_link.desktop_schemes);
    deep_links.handle_launch(args);
    SecondLaunchQueue second_launches(app, deep_links);
    // Run later as a setup step, so deep links and later launches are taken only once the host
    // runs setup.
    const auto listen_for_links = [&app, &deep_links, &instance, &second_launches] {
        deep_links.subscribe(
            [&app](const std::string& payload) { route_deep_links(app, payload, deep_link_handlers()); });
        if (*instance) {
            (*instance)->listen([&second_launches](single_instance::Launch launch) {
                // Each later launch is moved into a task posted to the main thread, where the
                // queue takes it.
                host::MainThread::post([&second_launches, launch = std::move(launch)]() mutable {
                    second_launches.take(std::move(launch));
                });
            });
        }
    };

    const SetupSteps setup_steps{
        .register_scheme = &register_own_scheme,
        .listen_for_links = listen_for_links,
        .sweep_leftover_downloads = sweep_leftover_downloads,
    };

    // argv is passed whole because run_event_loop drops the non-UTF-8 entries itself; the setup
    // hook copies log_dir and refers to the setup steps.
    auto loop = run_event_loop(
        std::span(argv, static_cast<std::size_t>(argc)),
        host::HostOptions{
            .context = context,
            .windows = windows,
            .setup_hook =
                [&runtime, &setup_steps, log_dir = folders->log_dir] { setup_app(runtime, log_dir, setup_steps); },
        });
    // Destroys the single-instance Instance once the loop is over; when the channel was
    // unavailable the pointer is already null and this does nothing.
    instance->reset();
    // A sign-in, a Google connect or a Drive pick still waiting on the browser ends now rather than when its wait
    // runs out.
    sign_in_flow->cancel();
    google_connect->cancel();
    drive_picker->cancel();
    // Waits at most kExitPatience, five seconds, for both pools to drain.
    const bool work_finished = runtime.shutdown_within(kExitPatience);
    // A restart needs a loop that ended without error and comes only after the pools had their
    // time.
    if (loop && restart_requested) {
        logging::info(logging::target::kApp, "restarting");
        host::platform::restart_process(argc, argv);
    }
    if (!work_finished) {
        // Requests still in flight use everything above: end the process without unwinding under them.
        logging::warn(logging::target::kApp, "work still running at exit was abandoned");
        // Logging is shut down by hand because std::_Exit runs no destructors and no atexit
        // handlers.
        logging::shutdown();
        std::_Exit(0);
    }
    return loop;
}

int app_main(int argc, char** argv)
{
    // Runs before run, ahead of the context build and the start of wx.
    host::platform::prepare_web_engine();
    if (auto result = run(argc, argv); !result) {
        std::fprintf(stderr, "Fatal: %s\n", result.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace quillbird::app
