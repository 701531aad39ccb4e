#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

/// One answer. A body comes from memory or, for downloads, is streamed from a file.
struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    /// When set, the body is this file's content, sent piece by piece.
    QString filePath;
    /// Close the connection without any answer (a fault the admin asked for).
    bool drop = false;

    /// Faults the admin asked for in the answer itself: how the body ends after `cutAfter` of
    /// its bytes, and a Content-Length other than the body's.
    enum class Cut
    {
        none,
        close, ///< the connection closes: a truncated body
        stall, ///< nothing more is sent and the connection stays open: a time-out mid-body
    };
    Cut cut = Cut::none;
    qint64 cutAfter = 0;
    std::optional<qint64> announcedLength;

    static HttpResponse json(int status, const nlohmann::ordered_json &body);
    /// The success envelope: `{"data": …}` plus `meta` when given.
    static HttpResponse data(const nlohmann::ordered_json &data, int status = 200,
                             const nlohmann::ordered_json &meta = nullptr);
    void setHeader(const QByteArray &name, const QByteArray &value);
};
