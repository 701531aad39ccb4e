#pragma once

#include <QIcon>

/// The tray icon with the count of unread replies drawn in a red disc over its lower right corner
/// ("9+" above nine); the icon unchanged for zero.
QIcon iconWithBadge(const QIcon &base, int count);
