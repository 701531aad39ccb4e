#include "core/HttpAnswer.h"

#include <optional>

namespace {

/// Joins a chunked body starting at `from`; none while chunks are still missing, and a
/// malformed answer when a size line is not hexadecimal.
std::optional<QByteArray> joinChunks(const QByteArray &bytes, qsizetype from, bool &malformed)
{
    QByteArray body;
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = bytes.indexOf("\r\n", at);
        if (lineEnd < 0)
            return std::nullopt;
        // A size may carry extensions after ';', which say nothing we need.
        const QByteArray sizeText = bytes.mid(at, lineEnd - at).split(';').first().trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0) {
            malformed = true;
            return std::nullopt;
        }
        at = lineEnd + 2;
        if (size == 0) {
            // Trailers (ignored) end with an empty line.
            for (;;) {
                const qsizetype end = bytes.indexOf("\r\n", at);
                if (end < 0)
                    return std::nullopt;
                if (end == at)
                    return body;
                at = end + 2;
            }
        }
        if (bytes.size() < at + size + 2)
            return std::nullopt;
        body.append(bytes.constData() + at, size);
        at += size + 2;
    }
}

} // namespace

HttpAnswer HttpAnswer::read(const QByteArray &bytes, bool closed)
{
    HttpAnswer answer;
    qsizetype at = 0;
    for (;;) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", at);
        if (headEnd < 0) {
            // Enough to see a line that is not HTTP at all.
            const QByteArray start = bytes.mid(at, 5);
            if (start.size() == 5 && start != "HTTP/")
                answer.state = State::malformed;
            return answer;
        }
        const QList<QByteArray> lines = bytes.mid(at, headEnd - at).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.value(1).toInt(&ok);
        if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
            answer.state = State::malformed;
            return answer;
        }
        at = headEnd + 4;
        if (status < 200)
            continue; // an interim answer ("100 Continue"): the final one follows
        answer.status = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                answer.state = State::malformed;
                return answer;
            }
            answer.headers.append(
                {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        break;
    }

    std::optional<qint64> length;
    bool chunked = false;
    for (const auto &[name, value] : std::as_const(answer.headers)) {
        if (name == "transfer-encoding" && value.toLower().contains("chunked"))
            chunked = true;
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || *length < 0) {
                answer.state = State::malformed;
                return answer;
            }
        }
    }
    if (answer.status == 204 || answer.status == 304)
        length = 0;

    if (chunked) {
        bool malformed = false;
        const std::optional<QByteArray> body = joinChunks(bytes, at, malformed);
        if (malformed)
            answer.state = State::malformed;
        else if (body) {
            answer.body = *body;
            answer.state = State::complete;
        }
        return answer;
    }
    if (length) {
        answer.body = bytes.mid(at, *length);
        if (answer.body.size() == *length)
            answer.state = State::complete;
        return answer;
    }
    answer.body = bytes.mid(at);
    if (closed)
        answer.state = State::complete;
    return answer;
}
