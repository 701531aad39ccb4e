#pragma once

#include <QByteArray>
#include <QList>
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
        /// Not an HTTP/1.x answer.
        malformed,
    };

    State state = State::incomplete;
    int status = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// Reads the first final answer in `bytes` (interim 1xx answers are skipped). Without a
    /// length or chunked framing the body runs to the end of the connection, so it is complete
    /// only once `closed`.
    static HttpAnswer read(const QByteArray &bytes, bool closed);
    /// Whether the head (status line and headers) of a final answer has arrived.
    bool hasHead() const { return status >= 200; }
};
