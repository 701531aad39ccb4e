/*
 * Passes two values to the tray while live: the store's waiting count, through a watch, and the
 * offline flag, taken from the last realtime status. start() opens that gate; stop(), which the
 * destructor also runs, closes it and resets both values.
 */
#include "app/ChatTrayFeed.h"

#include "core/AppException.h"
#include "core/AppLog.h"
#include "features/chat/ChatRepository.h"
#include "platform/DesktopShell.h"

ChatTrayFeed::ChatTrayFeed(DesktopShell &shell, RepositoryAccess repository, QObject *parent)
    : QObject(parent)
    , _shell(&shell)
    , _repository(std::move(repository))
{}

ChatTrayFeed::~ChatTrayFeed()
{
    stop();
}

void ChatTrayFeed::start()
{
    if (_live)
        return;
    _live = true;
    watchStore();
    updateOffline();
}

void ChatTrayFeed::watchStore()
{
    // Counted by the store: the history may hold tens of thousands of messages, and this runs
    // again after every change to any of them.
    _watch = _repository().watchWaitingToSend().observe(
        this,
        [this](int waiting) {
            // _shell is a QPointer, so it turns null if the shell is destroyed first.
            if (_live && _shell)
                _shell->setWaitingMessages(waiting);
        },
        [](const AppException &error) {
            AppLog::warn(QStringLiteral("shell"),
                         QStringLiteral("Очередь сообщений для значка не прочитана: ") +
                             error.message());
        });
}

void ChatTrayFeed::stop()
{
    _watch.cancel();
    _live = false;
    if (_shell) {
        _shell->setWaitingMessages(0);
        _shell->setOffline(false);
    }
}

void ChatTrayFeed::setRealtimeStatus(RealtimeStatus status)
{
    // Kept even while not live, so that start() can show a status that arrived before it.
    _status = status;
    updateOffline();
}

void ChatTrayFeed::updateOffline()
{
    if (_live && _shell)
        _shell->setOffline(_status == RealtimeStatus::offline);
}
