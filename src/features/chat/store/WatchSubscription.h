#pragma once

#include "features/chat/store/WatchCore.h"

#include <memory>

/// An observer's hold on a watched query. While it lives the observer gets every new result;
/// destroying it (or `cancel`) stops the query and every delivery still on its way.
class WatchSubscription
{
public:
    WatchSubscription() = default;
    explicit WatchSubscription(std::shared_ptr<WatchCore> core)
        : _core(std::move(core))
    {}
    WatchSubscription(WatchSubscription &&) = default;
    WatchSubscription &operator=(WatchSubscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            _core = std::move(other._core);
        }
        return *this;
    }
    ~WatchSubscription() { cancel(); }

    /// Stops observing now.
    void cancel()
    {
        if (_core)
            _core->stop();
        _core.reset();
    }
    bool active() const { return _core && _core->active(); }

private:
    std::shared_ptr<WatchCore> _core;
};
