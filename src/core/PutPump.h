#pragma once

#include "core/AppException.h"
#include "core/CancelToken.h"
#include "core/PutHead.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QCoroTask>
#include <QNetworkProxy>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QIODevice;

/// What the connection of one streamed PUT came to, before anything is made of the answer.
struct PumpOutcome
{
    /// The answer's bytes as they came, and whether the server closed the connection.
    QByteArray received;
    bool closed = false;
    /// Set when the upload was given up here: it stalled, was cancelled, the file could not be
    /// read or the answer grew too long.
    std::optional<TransportFailureKind> verdict;
    QString verdictText;
    std::optional<QAbstractSocket::SocketError> socketError;
    QString socketErrorText;
    QStringList certificateErrors;
};

/// Connects for `url` (through `proxy` unless `head` goes to it whole), writes `head` once the
/// connection (and TLS) is up, then `length` bytes of `body` in pieces of 256 KB as the socket
/// drains, with at most 1 MB waiting in it, and collects the answer until it is complete or the
/// connection ends. `progress` gets (sent, length) as the socket passes the bytes on. When for
/// `stallLimit` no byte of the body is taken and no byte of an answer comes, it gives up. `where`
/// names the upload in the log. `body` must outlive the task.
QCoro::Task<PumpOutcome> pumpPut(QUrl url, PutHead head, QNetworkProxy proxy, QIODevice &body,
                                 qint64 length,
                                 std::function<void(qint64 sent, qint64 total)> progress,
                                 QPointer<CancelToken> cancel, std::chrono::milliseconds stallLimit,
                                 QString where);
