#include "config/child_environment.hpp"
#include "host/asset_scheme_handler.hpp"
#include "host/platform/web_engine.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace quillbird::host::platform {

namespace {

void finish_not_found(WebKitURISchemeRequest* request)
{
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer user_data)
{
    const auto& assets = *static_cast<const app_context::AssetTable*>(user_data);
    auto answer = answer_for(assets, webkit_uri_scheme_request_get_uri(request));
    if (!answer) {
        finish_not_found(request);
        return;
    }
    const auto size = static_cast<gint64>(answer->bytes.size());
    auto* owned = new std::string(std::move(answer->bytes));
    GBytes* data = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    webkit_uri_scheme_request_finish(request, stream, size, answer->mime.c_str());
    g_object_unref(stream);
}

}  // namespace

// The windows show small static forms: WebKitGTK's accelerated compositing buys them nothing and costs a GL
// context per page (about 70 MB per web process with a software GL, and its start-up). WebKit reads this when it
// makes a view's settings; setting the policy on a view it already made leaves the page unpainted.
void prepare_web_engine()
{
    config::set_for_this_process("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
}

// WebKitGTK takes one handler per scheme for all views, and wx registers its view's handler with that view as the
// handler's data: once the first window closed, a later window's page was served through a deleted view. The
// program registers the scheme itself, once, with data that lives as long as the process.
bool serve_assets_to_every_view(const app_context::AssetTable& assets)
{
    static const bool registered = [&assets] {
        webkit_web_context_register_uri_scheme(webkit_web_context_get_default(),
                                               std::string(kAppScheme).c_str(),
                                               serve_asset,
                                               const_cast<app_context::AssetTable*>(&assets),
                                               nullptr);
        return true;
    }();
    return registered;
}

}  // namespace quillbird::host::platform
