#include "core/HttpAnswer.h"

#include <QByteArrayView>
#include <optional>

namespace {

/// A chunk-size line holds a few hex digits and perhaps extensions; anything longer is not one.
constexpr qsizetype longestSizeLine = 1024;

/// The value of `text` in `base` when it is only digits of that base; a value above `limit`
/// comes back as `limit + 1`, so no length from the other side can overflow anything here.
std::optional<qint64> boundedNumber(QByteArrayView text, int base, qint64 limit)
{
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        if (value <= limit)
            value = value * base + digit;
    }
    return std::min(value, limit + 1);
}

QString tooLong(const char *what, qsizetype limit)
{
    return QStringLiteral("%1 длиннее %2 байт").arg(QString::fromUtf8(what)).arg(limit);
}

/// Joins a chunked body starting at `from`; none while chunks are still missing, or when the
/// answer is malformed (then `problem` says why).
std::optional<QByteArray> joinChunks(const QByteArray &bytes, qsizetype from, QString &problem)
{
    QByteArray body;
    qsizetype at = from;
    for (;;) {
        const qsizetype lineEnd = bytes.indexOf("\r\n", at);
        if (lineEnd < 0 || lineEnd - at > longestSizeLine) {
            if (lineEnd >= 0 || bytes.size() - at > longestSizeLine)
                problem = tooLong("строка размера куска", longestSizeLine);
            return std::nullopt;
        }
        // A size may carry extensions after ';', which say nothing we need.
        const QByteArray sizeText = bytes.mid(at, lineEnd - at).split(';').first().trimmed();
        const std::optional<qint64> size =
            boundedNumber(sizeText, 16, HttpAnswer::longestBody - body.size());
        if (!size) {
            problem = QStringLiteral("размер куска не шестнадцатеричное число: %1")
                          .arg(QString::fromLatin1(sizeText.left(40)));
            return std::nullopt;
        }
        if (*size > HttpAnswer::longestBody - body.size()) {
            problem = tooLong("тело ответа", HttpAnswer::longestBody);
            return std::nullopt;
        }
        at = lineEnd + 2;
        if (*size == 0) {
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
        // Both sides are bounded above, so neither sum can overflow.
        if (bytes.size() - at < *size + 2)
            return std::nullopt;
        if (bytes.at(at + *size) != '\r' || bytes.at(at + *size + 1) != '\n') {
            problem = QStringLiteral("кусок ответа длиннее объявленного размера");
            return std::nullopt;
        }
        body.append(bytes.constData() + at, *size);
        at += *size + 2;
    }
}

} // namespace

HttpAnswer HttpAnswer::read(const QByteArray &bytes, bool closed)
{
    HttpAnswer answer;
    auto refuse = [&answer](QString problem) {
        answer.state = State::malformed;
        answer.problem = std::move(problem);
        return answer;
    };
    qsizetype at = 0;
    for (;;) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", at);
        if ((headEnd < 0 && bytes.size() - at > longestHead) || headEnd - at > longestHead)
            return refuse(tooLong("заголовок ответа", longestHead));
        if (headEnd < 0) {
            // Enough to see a line that is not HTTP at all.
            const QByteArray start = bytes.mid(at, 5);
            if (start.size() == 5 && start != "HTTP/")
                return refuse(QStringLiteral("ответ не HTTP"));
            return answer;
        }
        const QList<QByteArray> lines = bytes.mid(at, headEnd - at).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        const std::optional<qint64> status = boundedNumber(statusLine.value(1), 10, 999);
        if (!statusLine.first().startsWith("HTTP/1.") || !status || *status < 100 || *status > 999)
            return refuse(QStringLiteral("строка статуса не HTTP/1.x"));
        at = headEnd + 4;
        if (*status < 200)
            continue; // an interim answer ("100 Continue"): the final one follows
        answer.status = int(*status);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return refuse(QStringLiteral("строка заголовка без двоеточия"));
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
            const std::optional<qint64> given = boundedNumber(value, 10, longestBody);
            if (!given || (length && *length != *given))
                return refuse(QStringLiteral("неверная длина ответа: %1")
                                  .arg(QString::fromLatin1(value.left(40))));
            if (*given > longestBody)
                return refuse(tooLong("тело ответа", longestBody));
            length = given;
        }
    }
    if (answer.status == 204 || answer.status == 304)
        length = 0;

    if (chunked) {
        QString problem;
        const std::optional<QByteArray> body = joinChunks(bytes, at, problem);
        if (!problem.isEmpty())
            return refuse(problem);
        if (body) {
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
    if (bytes.size() - at > longestBody)
        return refuse(tooLong("тело ответа", longestBody));
    answer.body = bytes.mid(at);
    if (closed)
        answer.state = State::complete;
    return answer;
}
