// A message a page posts to the host, then every reader a command or plugin applies to its arguments, then the
// answers and channel messages that go back (which echo outside text).
#include "app/dialog_requests.hpp"
#include "app/dispatcher.hpp"
#include "harness.hpp"
#include "ipc/messages.hpp"
#include "pdf_intake/pdf_source.hpp"
#include "settings/types.hpp"

#include <memory>

namespace {

using namespace quillbird;

// Encodes what the bridge would send to the page.
class EncodingResponder final : public app::Responder
{
public:
    // Every answer is tagged with the id of the call it answers.
    explicit EncodingResponder(std::int64_t id)
        : id_(id)
    {}

    void resolve(const app::Json& value) override { check(ipc::encode_resolve(id_, value)); }

    void reject(const app::Json& reason) override { check(ipc::encode_reject(id_, reason)); }

    void send_channel(std::int64_t channel, const app::Json& message) override
    {
        check(ipc::encode_channel_message(channel, 0, message));
    }

private:
    // A message that is not valid UTF-8 aborts the run, so libFuzzer keeps the input.
    static void check(const std::string& sent) { fuzz::require(fuzz::is_utf8(sent), "what goes to the page is UTF-8"); }

    std::int64_t id_;
};

// An absent string becomes JSON null, so optional_string's answer is sent either way.
app::Json as_json(const std::optional<std::string>& value)
{
    return value ? app::Json(*value) : app::Json(nullptr);
}

// For readers that yield a reference to JSON: the referenced value becomes the answer.
app::Json as_json(std::reference_wrapper<const nlohmann::json> value)
{
    return app::Json(value.get());
}

// Strings, booleans and lists of strings convert to Json directly.
template <typename T>
app::Json as_json(const T& value)
{
    return app::Json(value);
}

template <typename T>
void answer(app::Responder& responder, const std::expected<T, app::DispatchFailure>& read)
{
    // A good read goes out as an answer and a failed one as a failure answer, so both encodings
    // are checked.
    app::send_outcome(responder, read ? app::answer(as_json(*read)) : app::answer_failure(read.error()));
}

void read_every_way(app::Responder& responder, const app::Args& args, std::string_view key)
{
    // Every reader is tried on the same key whatever its type, so a mismatch exercises each
    // reader's failure path.
    answer(responder, args.value(key));
    answer(responder, args.string(key));
    answer(responder, args.boolean(key));
    answer(responder, args.strings(key));
    answer(responder, args.optional_string(key));
    // A key that reads as a channel is sent its own name, so outside text reaches a channel
    // message.
    if (const auto channel = args.channel(key)) {
        channel->send(app::Json(std::string(key)));
    }
}

// Readers that take the whole argument set; their results are dropped, and only crashes count.
void read_structured_arguments(const app::Args& args)
{
    [[maybe_unused]] const auto question = app::question_request(args);
    [[maybe_unused]] const auto message = app::message_request(args);
    [[maybe_unused]] const auto files = app::file_dialog_request(args);
    // patch and source reach their readers only when present with the type those readers take.
    if (const auto patch = args.value("patch")) {
        [[maybe_unused]] const auto read = settings::settings_patch_from_json(*patch);
    }
    if (const auto source = args.string("source")) {
        [[maybe_unused]] const auto read = pdf_intake::pdf_source_from_name(*source);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Input that does not parse as a page call ends here; only parsed calls reach the readers.
    const auto call = ipc::parse_page_call(fuzz::text_of(data, size));
    if (!call) {
        return 0;
    }
    // Args takes the responder as a shared pointer; the same responder answers every read below.
    const auto responder = std::make_shared<EncodingResponder>(call->id);
    const app::Args args(call->cmd, call->args, responder);
    // Each key the page sent is read in every way.
    for (const auto& [key, value] : call->args.items()) {
        read_every_way(*responder, args, key);
    }
    // Keys the readers ask for whether or not the page sent them.
    for (const std::string_view key : {"title", "message", "filters", "multiple", "patch", "source", "url"}) {
        read_every_way(*responder, args, key);
    }
    // Runs after the key loops, on the same Args.
    read_structured_arguments(args);
    return 0;
}
