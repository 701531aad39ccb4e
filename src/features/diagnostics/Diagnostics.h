#pragma once

#include <QDateTime>
#include <QString>
#include <exception>
#include <optional>

/// Keeps what the diagnostics screen tells beyond the machine's facts: the last error that a view
/// chose to record, and how far this computer's clock is from the server's. Static members only;
/// nothing is persisted.
class Diagnostics
{
public:
    Diagnostics() = delete;

    /// Describes `error`, keeps the text as `lastError` and logs it (ERROR, tag "error").
    static void record(std::exception_ptr error);
    /// For an error being handled in a catch block.
    static void recordCurrent() { record(std::current_exception()); }
    static std::optional<QString> lastError();

    /// An `AppException`'s message followed by "код: …", "запрос: …" and "детали: {…}" as far as
    /// they are present, joined by " · "; "Платформа: {code} {message} {details}" for a system
    /// failure; otherwise the error's type name, ": " and its text.
    static QString describe(std::exception_ptr error);

    /// The server's `Date` header of an answer and when it arrived here.
    static void noteServerDate(const QByteArray &dateHeader, const QDateTime &receivedAt);
    /// This computer's clock minus the server's, in seconds, from the last answer with a date.
    static std::optional<qint64> clockOffsetSeconds();

    /// How the system-wide shortcut for a picture of the screen came out at start: its keys, and
    /// why it was refused when it was.
    static void noteCaptureShortcut(const QString &text);
    static std::optional<QString> captureShortcut();

    /// Forgets everything (tests).
    static void reset();
};

/// "Часы кассы расходятся с сервером на 7 мин" when the clocks differ by more than a minute
/// (whole minutes, rounded), none otherwise.
std::optional<QString> clockCheckText(std::optional<qint64> offsetSeconds);
