#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

/// An HTTP/1.1 answer read from the bytes a connection delivered: the status, the headers (names
/// in lower case) and the body, with a chunked body already joined.
struct HttpAnswer
{
    enum class State
    {
        /// More bytes are needed (or, once the connection closed, the answer was cut off).
        incomplete,
        complete,
        /// Not an HTTP/1.x answer, or one this reader refuses to hold (see `problem`).
        malformed,
    };

    /// The answers read here are a storage server's few hundred bytes: a head or a body longer
    /// than these bounds is refused, whatever the server announces, before any of it is kept.
    static constexpr qsizetype longestHead = 64 * 1024;
    static constexpr qsizetype longestBody = 1024 * 1024;

    State state = State::incomplete;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// Why the answer is malformed, in Russian, for the log and the error.
    QString problem;

    /// Reads the first final answer in `bytes` (interim 1xx answers are skipped). Without a
    /// length or chunked framing the body runs to the end of the connection, so it is complete
    /// only once `closed`.
    static HttpAnswer read(const QByteArray &bytes, bool closed);
    /// Whether the head (status line and headers) of a final answer has arrived.
    bool hasHead() const { return status >= 200; }
};
