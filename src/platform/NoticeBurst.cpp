/*
 * Keeps a burst's first reply and a count of all, since a larger burst is shown as its number
 * alone; `take` clears both together.
 */
#include "platform/NoticeBurst.h"

bool NoticeBurst::add(ShellNotice notice)
{
    ++_count;
    if (_first)
        return false;
    _first = std::move(notice);
    return true;
}

ShellNotice NoticeBurst::take()
{
    ShellNotice notice = _first.value_or(ShellNotice{});
    if (_count > 1) {
        notice.title = QStringLiteral("Поддержка Kestrava");
        notice.body = QStringLiteral("Новых сообщений: %1").arg(_count);
    }
    _first.reset();
    _count = 0;
    return notice;
}
