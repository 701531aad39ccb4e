#pragma once

#include "core/ApiError.h"
#include "http/BodySink.h"

#include <QFile>
#include <functional>
#include <optional>

/// Streams an upload's bytes to a part file and moves it into place when exactly the announced
/// length arrived; a sink made with a refusal discards the body and keeps the refusal.
class UploadSink : public BodySink
{
public:
    explicit UploadSink(ApiError refusal);
    UploadSink(const QString &finalPath, qint64 expected, std::function<void()> onComplete);

    bool write(const char *data, qint64 size) override;
    void finish() override;
    void abort() override;

    const std::optional<ApiError> &refusal() const { return _refusal; }
    bool complete() const { return _complete; }

private:
    std::optional<ApiError> _refusal;
    QString _finalPath;
    QFile _part;
    qint64 _expected = 0;
    qint64 _written = 0;
    bool _complete = false;
    std::function<void()> _onComplete;
};
