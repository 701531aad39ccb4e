#pragma once

#include <QString>

/// What kind of failure a server request ended in; callers branch on it.
enum class AppErrorKind
{
    network,
    auth,
    validation,
    server,
    unknown
};

/// How an HTTP exchange failed, as the API client reports it. The names appear in the request log.
enum class TransportFailureKind
{
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown,
};

QString toString(AppErrorKind kind);
QString toString(TransportFailureKind kind);
