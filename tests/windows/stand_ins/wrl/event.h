// Stand-in for the Windows syntax check: WRL's Callback, which mingw-w64 lacks. Like the real one it makes a COM
// object whose Invoke calls the function, so a function that does not fit the handler's Invoke fails to compile.
#pragma once

#include <wrl/client.h>

#include <atomic>
#include <utility>

namespace Microsoft::WRL {
namespace Details {

template <typename Interface, typename Function, typename Method>
class CallbackHandler;

template <typename Interface, typename Function, typename... Args>
class CallbackHandler<Interface, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface
{
public:
    explicit CallbackHandler(Function function)
        : function_(std::move(function))
    {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    Function function_;
    std::atomic<ULONG> references_{1};
};

}  // namespace Details

template <typename Interface, typename Function>
ComPtr<Interface> Callback(Function&& function)
{
    ComPtr<Interface> handler;
    handler.Attach(new Details::CallbackHandler<Interface, std::decay_t<Function>, decltype(&Interface::Invoke)>(
        std::forward<Function>(function)));
    return handler;
}

}  // namespace Microsoft::WRL
