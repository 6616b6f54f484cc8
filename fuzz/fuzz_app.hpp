// The test kit's fake application, for harnesses whose door hands its input on to the features: events are
// encoded as the bridge would send them and then dropped, so a long run does not pile them up.
#pragma once

#include "app/deep_links.hpp"
#include "support/fake_app.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quillbird::fuzz {

class EncodingEventSink final : public app::EventSink
{
public:
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
};

// One per process: its runtime's threads and temp folder outlive every input.
class FuzzApp
{
public:
    FuzzApp();

    app::AppHandle handle() { return handle_with(fake_.stores); }

    // The same application reading its store files through `stores`.
    app::AppHandle handle_with(store::StoreFiles& stores);

    // The deep links of the program's own scheme, routed to the program's own handlers.
    app::DeepLinks& deep_links() { return deep_links_; }

private:
    testing::FakeApp fake_;
    EncodingEventSink events_;
    app::DeepLinks deep_links_;
};

}  // namespace quillbird::fuzz
