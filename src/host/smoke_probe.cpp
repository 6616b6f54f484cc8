#include "host/smoke_probe.hpp"

#include "config/build_config.hpp"
#include "config/endpoints.hpp"
#include "host/platform/page_script.hpp"

#include <nlohmann/json.hpp>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <memory>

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
    SmokeProbe(AppWindow& window, std::filesystem::path report)
        : window_(window)
        , report_(std::move(report))
    {
        timer_.Bind(wxEVT_TIMER, &SmokeProbe::on_tick, this);
        timer_.Start(250);
    }

    ~SmokeProbe() override { *alive_ = false; }

private:
    void on_tick(wxTimerEvent&)
    {
        if (waiting_) {
            return;
        }
        waiting_ = true;
        platform::evaluate_in_page(
            *window_.web_view(), kPageProbe, [this, alive = std::weak_ptr<bool>(alive_)](auto result) {
                if (const auto still = alive.lock(); still && *still) {
                    on_result(std::move(result));
                }
            });
    }

    void on_result(std::expected<std::string, std::string> result)
    {
        waiting_ = false;
        if (!result) {
            return;
        }
        auto page = nlohmann::json::parse(*result, nullptr, false);
        if (page.is_string()) {
            page = nlohmann::json::parse(page.get<std::string>(), nullptr, false);
        }
        if (!page.is_object() || page.value("rootChildren", 0) <= 0) {
            return;
        }
        timer_.Stop();
        write_report(page);
    }

    void write_report(const nlohmann::json& page)
    {
        const wxSize client = window_.ToDIP(window_.GetClientSize());
        const nlohmann::json report = {
            {"page", page},
            {"window",
             {{"label", window_.label()},
              {"title", window_.GetTitle().utf8_string()},
              {"clientWidth", client.GetWidth()},
              {"clientHeight", client.GetHeight()},
              {"resizable", window_.HasFlag(wxRESIZE_BORDER)}}},
        };
        const auto temporary = report_.string() + ".tmp";
        std::ofstream(temporary) << report.dump(2);
        std::error_code ignored;
        std::filesystem::rename(temporary, report_, ignored);
    }

    AppWindow& window_;
    std::filesystem::path report_;
    wxTimer timer_;
    bool waiting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

void attach_smoke_probe_if_requested(AppWindow& window)
{
    if constexpr (!config::kTestHooks) {
        return;
    }
    const auto report = config::read_env("QUILLBIRD_SMOKE_REPORT");
    if (!report || report->empty() || window.label() != "main") {
        return;
    }
    // Owned by the window: destroyed with it.
    auto* probe = new SmokeProbe(window, *report);
    window.Bind(wxEVT_DESTROY, [probe, &window](wxWindowDestroyEvent& event) {
        if (event.GetWindow() == &window) {
            delete probe;
        }
        event.Skip();
    });
}

}  // namespace quillbird::host
