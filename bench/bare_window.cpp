// The floor of the program's own stack: a wxWebView window of the main window's size showing one page from a
// custom scheme, with nothing of the program in it.
//   bare_window paint <report.json> <page start script>   the sign-in screen's stand-in, painted once
//   bare_window echo <report.json> <rounds> <warm-up> [<answer bytes>]
//       page-to-native round trips through the same WebKit call: the call echoed back, or with <answer bytes> an
//       answer holding a string of that many bytes, in the form the program's answers take
// Writes the report once there is something to tell, then idles until it is ended, so memory can be read.
#include <nlohmann/json.hpp>
#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kScheme = "bench";
constexpr int kWidth = 500;  // the main window's client size
constexpr int kHeight = 650;

// What the program's first screen says, without the program.
constexpr const char* kPaintPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Bench</title></head>
<body><div id="root"><main><h1>Quillbird</h1><p>AI-powered PDF form filling</p>
<button>Sign in with browser</button></main></div></body></html>)";

// Posts a message, waits for the host's answer, and again; the host times the arrivals.
constexpr const char* kEchoPage = R"(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>Bench</title></head>
<body><div id="root">echo</div><script>
let answered = null;
window.__echo = (message) => answered(message);
const [rounds, warmUp, bytes] = location.hash.slice(1).split(",").map(Number);
const args = bytes > 0 ? { bytes } : {};
const roundTrip = (i) => new Promise((resolve) => {
    answered = resolve;
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ id: i, cmd: "echo", args }));
});
window.addEventListener("load", async () => {
    for (let i = 0; i < warmUp; i++) await roundTrip(i);
    const start = performance.now();
    for (let i = 0; i < rounds; i++) await roundTrip(warmUp + i);
    const totalMs = performance.now() - start;
    window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ done: { rounds, totalMs } }));
});
</script></body></html>)";

std::int64_t now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string read_text(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_report(const std::string& path, const nlohmann::json& report)
{
    std::ofstream(path + ".tmp") << report.dump();
    std::rename((path + ".tmp").c_str(), path.c_str());
}

class PageHandler : public wxWebViewHandler
{
public:
    explicit PageHandler(std::string page)
        : wxWebViewHandler(kScheme)
        , page_(std::move(page))
    {}

    wxFSFile* GetFile(const wxString& uri) override
    {
        return new wxFSFile(
            new wxMemoryInputStream(page_.data(), page_.size()), uri, "text/html", wxString(), wxDateTime::Now());
    }

private:
    std::string page_;
};

class BareWindow : public wxFrame
{
public:
    BareWindow(std::string mode, std::vector<std::string> args)
        : wxFrame(nullptr, wxID_ANY, "Bare window")
        , mode_(std::move(mode))
        , args_(std::move(args))
    {
        view_ = wxWebView::New();
        view_->RegisterHandler(
            wxSharedPtr<wxWebViewHandler>(new PageHandler(mode_ == "echo" ? kEchoPage : kPaintPage)));
        view_->Create(this, wxID_ANY, wxWebViewDefaultURLStr);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view_, 1, wxEXPAND);
        SetSizer(sizer);
        SetClientSize(FromDIP(wxSize(kWidth, kHeight)));

        std::string url = std::string(kScheme) + "://localhost/index.html";
        if (mode_ == "echo") {
            view_->AddScriptMessageHandler("ipc");
            view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &BareWindow::on_echo, this);
            answer_bytes_ = args_.size() > 3 ? std::stoul(args_.at(3)) : 0;
            url += "#" + args_.at(1) + "," + args_.at(2) + "," + std::to_string(answer_bytes_);
        } else {
            view_->AddUserScript(read_text(args_.at(1)), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
            view_->Bind(wxEVT_WEBVIEW_SCRIPT_RESULT, &BareWindow::on_mark, this);
            poll_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { view_->RunScriptAsync("window.__benchPaintMark"); });
            poll_.Start(20);
        }
        view_->LoadURL(url);
    }

private:
    // Answers at once, through the call the program answers with.
    void on_echo(wxWebViewEvent& event)
    {
        const std::string text = event.GetString().utf8_string();
        arrivals_.push_back(now_ns());
        if (text.starts_with("{\"done\"")) {
            auto done = nlohmann::json::parse(text)["done"];
            arrivals_.pop_back();
            write_report(args_.at(0), {{"script", done}, {"messageTimesNs", arrivals_}});
            return;
        }
        const std::string answer = answer_bytes_ == 0 ? text : sized_answer(text);
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(answer.c_str()));
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view_->GetNativeBackend()),
                                                       "window.__echo(JSON.parse(message))",
                                                       -1,
                                                       g_variant_builder_end(&arguments),
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr,
                                                       nullptr);
    }

    // {"id":…,"ok":true,"value":"xx…"}: the bytes the program's answer of that size carries.
    std::string sized_answer(const std::string& call) const
    {
        std::string answer = "{\"id\":" + nlohmann::json::parse(call)["id"].dump() + ",\"ok\":true,\"value\":\"";
        answer.append(answer_bytes_, 'x');
        answer += "\"}";
        return answer;
    }

    void on_mark(wxWebViewEvent& event)
    {
        if (event.IsError() || event.GetString() == "undefined" || event.GetString().empty()) {
            return;
        }
        poll_.Stop();
        write_report(args_.at(0), {{"script", {{"paint", std::stod(event.GetString().ToStdString())}}}});
    }

    std::string mode_;
    std::vector<std::string> args_;
    wxWebView* view_ = nullptr;
    wxTimer poll_;
    std::vector<std::int64_t> arrivals_;
    std::size_t answer_bytes_ = 0;
};

}  // namespace

class BareApp : public wxApp
{
public:
    bool OnInit() override
    {
        if (argc < 4) {
            return false;
        }
        std::vector<std::string> args;
        for (int i = 2; i < argc; ++i) {
            args.push_back(argv[i].ToStdString());
        }
        (new BareWindow(argv[1].ToStdString(), std::move(args)))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(BareApp);
