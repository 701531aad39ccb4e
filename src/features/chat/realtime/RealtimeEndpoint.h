#pragma once

#include <QUrl>

struct Session;

/// The push service's address for `session`: host and port of `serverBase` (the server's address,
/// with or without the API path), "wss" when that is https and "ws" otherwise, the path
/// "{realtimePath}/app/{realtimeKey}" and the query protocol=7, client=kestrava-help, version=1.
QUrl realtimeEndpoint(const QUrl &serverBase, const Session &session);
