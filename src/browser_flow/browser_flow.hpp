// A round trip through the system browser: a command opens a page and waits, a deep-link handler brings the
// page's answer back. One round trip per state object is pending at a time, identified by a random state that
// the page must hand back unchanged; an answer with any other state is dropped.
#pragma once

#include "browser_flow/one_shot.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace quillbird::browser_flow {

inline constexpr std::string_view kLogTarget = "quillbird_desktop_lib::browser_flow";
inline constexpr std::size_t kStateLength = 32;
// How long a waiter waits for the page's answer in production.
inline constexpr std::chrono::seconds kAnswerWait{300};

// Why a round trip ended without an answer.
struct BrowserFlowError
{
    enum class Kind
    {
        AlreadyOpen,  // another round trip of the same kind is pending
        Canceled,
        TimedOut,
        Failed,     // the deep-link handler refused the answer; `message` is meant for the user
        NotOpened,  // the system opener could not show the page
    };

    Kind kind = Kind::Canceled;
    std::string message;

    static BrowserFlowError already_open() { return {Kind::AlreadyOpen, {}}; }

    static BrowserFlowError canceled() { return {Kind::Canceled, {}}; }

    static BrowserFlowError timed_out() { return {Kind::TimedOut, {}}; }

    static BrowserFlowError failed(std::string message) { return {Kind::Failed, std::move(message)}; }

    static BrowserFlowError not_opened() { return {Kind::NotOpened, {}}; }

    bool operator==(const BrowserFlowError&) const = default;
};

template <typename T>
using FlowResult = std::expected<T, BrowserFlowError>;

// A fresh state of kStateLength characters from the CSPRNG.
std::string draw_flow_state();

// The Warn line for an answer whose state is not the pending one. The states are never logged.
void log_state_mismatch();

template <typename T>
struct PendingBrowserFlow
{
    std::string state;
    OneShotSender<FlowResult<T>> sender;
};

template <typename T>
class BrowserFlowState;

// What beginning a round trip hands to the waiter. Going away (or waiting) removes the pending entry, but only
// while that entry is still this guard's, so a newer round trip is never touched.
template <typename T>
class BrowserFlowGuard
{
public:
    BrowserFlowGuard(OneShotReceiver<FlowResult<T>> receiver,
                     std::string state,
                     std::shared_ptr<BrowserFlowState<T>> flows)
        : receiver_(std::move(receiver))
        , state_(std::move(state))
        , flows_(std::move(flows))
    {}

    ~BrowserFlowGuard() { release(); }

    BrowserFlowGuard(BrowserFlowGuard&& other) noexcept
        : receiver_(std::move(other.receiver_))
        , state_(std::move(other.state_))
        , flows_(std::move(other.flows_))
    {
        other.receiver_.reset();
    }

    BrowserFlowGuard& operator=(BrowserFlowGuard&& other) noexcept
    {
        if (this != &other) {
            release();
            receiver_ = std::move(other.receiver_);
            other.receiver_.reset();
            state_ = std::move(other.state_);
            flows_ = std::move(other.flows_);
        }
        return *this;
    }

    BrowserFlowGuard(const BrowserFlowGuard&) = delete;
    BrowserFlowGuard& operator=(const BrowserFlowGuard&) = delete;

    // The state the page must hand back; it goes into the page's URL.
    const std::string& state() const { return state_; }

    // Waits, holding no thread, for the answer or the timeout, whichever comes first; an answer that is ready
    // when the time is up wins. A channel closed without an answer counts as Canceled. Ends the guard's round
    // trip either way.
    boost::asio::awaitable<FlowResult<T>> wait(std::chrono::milliseconds timeout)
    {
        FlowResult<T> result = std::unexpected(BrowserFlowError::canceled());
        if (receiver_) {
            result = outcome_of(co_await receiver_->receive(timeout));
        }
        release();
        co_return result;
    }

private:
    static FlowResult<T> outcome_of(Received<FlowResult<T>> received)
    {
        if (auto* answer = std::get_if<FlowResult<T>>(&received)) {
            return std::move(*answer);
        }
        if (std::holds_alternative<WaitTimedOut>(received)) {
            return std::unexpected(BrowserFlowError::timed_out());
        }
        return std::unexpected(BrowserFlowError::canceled());
    }

    void release() noexcept
    {
        if (flows_) {
            flows_->release(state_);
        }
        receiver_.reset();
        flows_.reset();
    }

    std::optional<OneShotReceiver<FlowResult<T>>> receiver_;
    std::string state_;
    std::shared_ptr<BrowserFlowState<T>> flows_;
};

// The one pending round trip of one kind (sign-in, Drive picker). Created once and shared; every operation holds
// the lock for one test-and-take or one insertion only.
template <typename T>
class BrowserFlowState
{
public:
    BrowserFlowState() = default;
    BrowserFlowState(const BrowserFlowState&) = delete;
    BrowserFlowState& operator=(const BrowserFlowState&) = delete;

    // Starts a round trip with a fresh state; AlreadyOpen while one is pending (which is left as it is).
    static std::expected<BrowserFlowGuard<T>, BrowserFlowError> begin(const std::shared_ptr<BrowserFlowState>& flows)
    {
        auto [sender, receiver] = make_one_shot<FlowResult<T>>();
        std::string state;
        {
            std::lock_guard lock(flows->mutex_);
            if (flows->pending_) {
                return std::unexpected(BrowserFlowError::already_open());
            }
            state = draw_flow_state();
            flows->pending_.emplace(PendingBrowserFlow<T>{state, std::move(sender)});
        }
        return BrowserFlowGuard<T>(std::move(receiver), std::move(state), flows);
    }

    // Hands the value to the pending round trip when `state` is its state; otherwise the value is dropped.
    void deliver(std::string_view state, T value) { finish(state, FlowResult<T>(std::move(value))); }

    // Ends the matching round trip with Failed and the message.
    void fail(std::string_view state, std::string message)
    {
        finish(state, std::unexpected(BrowserFlowError::failed(std::move(message))));
    }

    // Ends the matching round trip with NotOpened. The opener reports late, so a round trip that already ended
    // (or a newer one) is left alone without a line.
    void fail_opening(std::string_view state)
    {
        std::optional<PendingBrowserFlow<T>> taken;
        {
            std::lock_guard lock(mutex_);
            if (pending_ && pending_->state == state) {
                taken.swap(pending_);
            }
        }
        if (taken) {
            std::move(taken->sender).send(std::unexpected(BrowserFlowError::not_opened()));
        }
    }

    // Ends the matching round trip with Canceled.
    void cancel_by_state(std::string_view state) { finish(state, std::unexpected(BrowserFlowError::canceled())); }

    // Ends whatever round trip is pending with Canceled, whatever its state.
    void cancel()
    {
        std::optional<PendingBrowserFlow<T>> taken;
        {
            std::lock_guard lock(mutex_);
            taken.swap(pending_);
        }
        if (taken) {
            std::move(taken->sender).send(std::unexpected(BrowserFlowError::canceled()));
        }
    }

private:
    friend class BrowserFlowGuard<T>;

    // The pending entry when its state has exactly these bytes. A different state is logged and left pending;
    // nothing pending is not worth a line.
    std::optional<PendingBrowserFlow<T>> take_matching(std::string_view state)
    {
        std::optional<PendingBrowserFlow<T>> taken;
        std::lock_guard lock(mutex_);
        if (!pending_) {
            return taken;
        }
        if (pending_->state != state) {
            log_state_mismatch();
            return taken;
        }
        taken.swap(pending_);
        return taken;
    }

    void finish(std::string_view state, FlowResult<T> result)
    {
        if (auto taken = take_matching(state)) {
            // A waiter that has gone away no longer cares.
            std::move(taken->sender).send(std::move(result));
        }
    }

    // Removes the pending entry only while it is still the one begun with `state`.
    void release(std::string_view state) noexcept
    {
        std::optional<PendingBrowserFlow<T>> removed;
        std::lock_guard lock(mutex_);
        if (pending_ && pending_->state == state) {
            removed.swap(pending_);
        }
    }

    std::mutex mutex_;
    std::optional<PendingBrowserFlow<T>> pending_;
};

template <typename T>
std::expected<BrowserFlowGuard<T>, BrowserFlowError> begin_flow(const std::shared_ptr<BrowserFlowState<T>>& flows)
{
    return BrowserFlowState<T>::begin(flows);
}

}  // namespace quillbird::browser_flow
