// A one-shot channel: one value handed from any thread to a coroutine that waits for it with a deadline, holding
// no thread while it waits.
#pragma once

#include "browser_flow/wake_up.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace quillbird::browser_flow {

// The sender went away without sending.
struct ChannelClosed
{};

// The deadline passed with nothing sent.
struct WaitTimedOut
{};

template <typename V>
using Received = std::variant<V, ChannelClosed, WaitTimedOut>;

namespace detail {

template <typename V>
struct OneShotSlot
{
    std::mutex mutex;
    WakeUp changed;
    std::optional<V> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};

}  // namespace detail

template <typename V>
class OneShotSender
{
public:
    explicit OneShotSender(std::shared_ptr<detail::OneShotSlot<V>> slot)
        : slot_(std::move(slot))
    {}

    ~OneShotSender() { close(); }

    OneShotSender(OneShotSender&& other) noexcept
        : slot_(std::move(other.slot_))
    {}

    OneShotSender& operator=(OneShotSender&& other) noexcept
    {
        if (this != &other) {
            close();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }

    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;

    // Sends and closes. False, with the value dropped, when the receiver is already gone. Never blocks.
    bool send(V value) &&
    {
        if (!slot_) {
            return false;
        }
        bool sent = false;
        {
            std::lock_guard lock(slot_->mutex);
            if (!slot_->receiver_gone) {
                slot_->value.emplace(std::move(value));
                sent = true;
            }
        }
        close();
        return sent;
    }

private:
    void close() noexcept
    {
        if (!slot_) {
            return;
        }
        {
            std::lock_guard lock(slot_->mutex);
            slot_->sender_gone = true;
        }
        slot_->changed.signal();
        slot_.reset();
    }

    std::shared_ptr<detail::OneShotSlot<V>> slot_;
};

template <typename V>
class OneShotReceiver
{
public:
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotSlot<V>> slot)
        : slot_(std::move(slot))
    {}

    ~OneShotReceiver() { close(); }

    OneShotReceiver(OneShotReceiver&& other) noexcept
        : slot_(std::move(other.slot_))
    {}

    OneShotReceiver& operator=(OneShotReceiver&& other) noexcept
    {
        if (this != &other) {
            close();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }

    OneShotReceiver(const OneShotReceiver&) = delete;
    OneShotReceiver& operator=(const OneShotReceiver&) = delete;

    // Waits, holding no thread, until a value arrives, the sender goes, or the timeout passes (never, without
    // one). A value that is there when the timeout passes still counts: it is looked at before the clock.
    boost::asio::awaitable<Received<V>> receive(std::optional<std::chrono::milliseconds> timeout)
    {
        const auto slot = slot_;
        if (!slot) {
            co_return ChannelClosed{};
        }
        if (!settled(*slot)) {
            co_await slot->changed.wait(timeout);
        }
        std::lock_guard lock(slot->mutex);
        if (slot->value) {
            V value = std::move(*slot->value);
            slot->value.reset();
            co_return value;
        }
        if (slot->sender_gone) {
            co_return ChannelClosed{};
        }
        co_return WaitTimedOut{};
    }

private:
    static bool settled(detail::OneShotSlot<V>& slot)
    {
        std::lock_guard lock(slot.mutex);
        return slot.value.has_value() || slot.sender_gone;
    }

    // A value sent and never read is dropped with the receiver.
    void close() noexcept
    {
        if (!slot_) {
            return;
        }
        {
            std::lock_guard lock(slot_->mutex);
            slot_->receiver_gone = true;
            slot_->value.reset();
        }
        slot_.reset();
    }

    std::shared_ptr<detail::OneShotSlot<V>> slot_;
};

template <typename V>
std::pair<OneShotSender<V>, OneShotReceiver<V>> make_one_shot()
{
    auto slot = std::make_shared<detail::OneShotSlot<V>>();
    return {OneShotSender<V>(slot), OneShotReceiver<V>(slot)};
}

}  // namespace quillbird::browser_flow
