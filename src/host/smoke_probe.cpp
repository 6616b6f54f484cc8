#include "host/smoke_probe.hpp"

#include "config/build_config.hpp"
#include "config/endpoints.hpp"
#include "host/platform/page_script.hpp"

#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace quillbird::host {

namespace {

// Evaluated in the page: did the module script draw into #root, did the stylesheet apply, did the icon load?
constexpr const char* kPageProbe = R"JS(
(function () {
    const root = document.getElementById("root");
    const icon = document.querySelector("img");
    const sheets = Array.from(document.styleSheets);
    return JSON.stringify({
        href: location.href,
        title: document.title,
        rootChildren: root ? root.childElementCount : -1,
        settled: document.readyState === "complete" && Array.from(document.images).every((i) => i.complete),
        text: document.body ? document.body.innerText : "",
        stylesheetRules: sheets.reduce((n, s) => { try { return n + s.cssRules.length; } catch (e) { return n; } }, 0),
        bodyMargin: getComputedStyle(document.body).margin,
        iconLoaded: !!(icon && icon.complete && icon.naturalWidth > 0),
        csp: (document.querySelector('meta[http-equiv="Content-Security-Policy"]') || {}).content || null
    });
})()
)JS";

class SmokeProbe : public wxEvtHandler
{
public:
    // Without a report the script's answer is dropped: it tells its findings through the bridge itself.
    SmokeProbe(AppWindow& window, std::string script_variable, std::optional<std::filesystem::path> report)
        : window_(window)
        , script_variable_(std::move(script_variable))
        , report_(std::move(report))
    {
        timer_.Bind(wxEVT_TIMER, &SmokeProbe::on_tick, this);
        timer_.Start(250);
        // Listens after the bridge: a message is timed once the bridge has taken it, the same for every message.
        platform::listen_to_page_messages(*window_.web_view(),
                                          [this, alive = std::weak_ptr<bool>(alive_)](const std::string&) {
                                              if (const auto still = alive.lock(); still && *still) {
                                                  note_message_time();
                                              }
                                          });
    }

    ~SmokeProbe() override { *alive_ = false; }

private:
    // Callbacks that outlive the probe do nothing.
    template <typename Fn>
    auto guarded(Fn fn)
    {
        return [fn = std::move(fn), alive = std::weak_ptr<bool>(alive_)](std::expected<std::string, std::string> r) {
            if (const auto still = alive.lock(); still && *still) {
                fn(std::move(r));
            }
        };
    }

    template <typename Fn>
    auto guarded_call(Fn fn)
    {
        return [fn = std::move(fn), alive = std::weak_ptr<bool>(alive_)] {
            if (const auto still = alive.lock(); still && *still) {
                fn();
            }
        };
    }

    // While a test script runs, when each page message arrives: a benchmark's round trips, timed on this side
    // because the page's clock has a coarse grain.
    void note_message_time()
    {
        if (script_running_) {
            message_times_.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
        }
    }

    void on_tick(wxTimerEvent&)
    {
        if (waiting_) {
            return;
        }
        waiting_ = true;
        platform::evaluate_in_page(
            *window_.web_view(), kPageProbe, guarded([this](auto result) { on_result(std::move(result)); }));
    }

    void on_result(std::expected<std::string, std::string> result)
    {
        waiting_ = false;
        auto page = parse_page(result);
        if (!page.is_object() || page.value("rootChildren", 0) <= 0 || !page.value("settled", false)) {
            return;
        }
        timer_.Stop();
        run_test_script();
    }

    static nlohmann::json parse_page(const std::expected<std::string, std::string>& result)
    {
        if (!result) {
            return nullptr;
        }
        auto page = nlohmann::json::parse(*result, nullptr, false);
        return page.is_string() ? nlohmann::json::parse(page.get<std::string>(), nullptr, false) : page;
    }

    // A test may hand in a script that drives the page through the real bridge (or waits for a screen); its
    // answer joins the report, with what the page shows once it has run.
    void run_test_script()
    {
        const auto script_path = config::read_env(script_variable_);
        std::string body = "return null;";
        if (script_path && !script_path->empty()) {
            std::ifstream file(*script_path);
            body.assign((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }
        script_running_ = true;
        platform::call_async_in_page(*window_.web_view(), body, guarded([this](auto result) {
            script_running_ = false;
            if (!report_) {
                return;
            }
            script_ = result ? nlohmann::json::parse(*result, nullptr, false)
                             : nlohmann::json{{"scriptError", result.error()}};
            platform::evaluate_in_page(*window_.web_view(), kPageProbe, guarded([this](auto page) {
                // Let windows the script opened finish appearing before they are described.
                wxTheApp->CallAfter(guarded_call([this, page = parse_page(page)] { write_report(page); }));
            }));
        }));
    }

    static nlohmann::json describe(AppWindow& window)
    {
        const wxSize client = window.ToDIP(window.GetClientSize());
        return {
            {"label", window.label()},
            {"title", window.GetTitle().utf8_string()},
            {"clientWidth", client.GetWidth()},
            {"clientHeight", client.GetHeight()},
            {"resizable", window.HasFlag(wxRESIZE_BORDER)},
            {"alwaysOnTop", window.HasFlag(wxSTAY_ON_TOP)},
            {"url", window.web_view()->GetCurrentURL().utf8_string()},
        };
    }

    void write_report(const nlohmann::json& page)
    {
        nlohmann::json windows = nlohmann::json::array();
        for (wxWindow* top : wxTopLevelWindows) {
            if (auto* app_window = dynamic_cast<AppWindow*>(top)) {
                windows.push_back(describe(*app_window));
            }
        }
        const nlohmann::json report = {
            {"page", page},
            {"window", describe(window_)},
            {"windows", windows},
            {"script", script_},
            {"messageTimesNs", message_times_},
        };
        const auto temporary = report_->string() + ".tmp";
        std::ofstream(temporary) << report.dump(2);
        std::error_code ignored;
        std::filesystem::rename(temporary, *report_, ignored);
    }

    AppWindow& window_;
    std::string script_variable_;
    std::optional<std::filesystem::path> report_;
    wxTimer timer_;
    bool waiting_ = false;
    nlohmann::json script_;
    bool script_running_ = false;
    std::vector<std::int64_t> message_times_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A benchmark's script that must watch the page from its first moment (when the first screen paints).
void add_page_start_script(AppWindow& window)
{
    const auto path = config::read_env("QUILLBIRD_PAGE_START_SCRIPT");
    if (!path || path->empty()) {
        return;
    }
    std::ifstream file(*path);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    window.web_view()->AddUserScript(wxString::FromUTF8(script), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
}

}  // namespace

void attach_smoke_probe_if_requested(AppWindow& window)
{
    if constexpr (!config::kTestHooks) {
        return;
    }
    SmokeProbe* probe = nullptr;
    if (window.label() == "main") {
        const auto report = config::read_env("QUILLBIRD_SMOKE_REPORT");
        if (!report || report->empty()) {
            return;
        }
        add_page_start_script(window);
        probe = new SmokeProbe(window, "QUILLBIRD_SMOKE_SCRIPT", *report);
    } else if (window.label() == "settings") {
        const auto script = config::read_env("QUILLBIRD_SMOKE_SETTINGS_SCRIPT");
        if (!script || script->empty()) {
            return;
        }
        probe = new SmokeProbe(window, "QUILLBIRD_SMOKE_SETTINGS_SCRIPT", std::nullopt);
    } else {
        return;
    }
    // Owned by the window: destroyed with it.
    window.Bind(wxEVT_DESTROY, [probe, &window](wxWindowDestroyEvent& event) {
        if (event.GetWindow() == &window) {
            delete probe;
        }
        event.Skip();
    });
}

}  // namespace quillbird::host
