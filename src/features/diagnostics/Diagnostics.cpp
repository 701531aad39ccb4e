/*
 * Turns exceptions into one-line descriptions and keeps the latest one, together with the clock
 * offset and the shortcut note, in file-level variables that last until replaced or reset.
 * Recording runs the error through the description first, then stores and logs that same text. A
 * server date is reduced to an offset in seconds, and a separate function words such an offset as
 * a warning.
 */
#include "features/diagnostics/Diagnostics.h"

#include "core/AppException.h"
#include "core/AppLog.h"
#include "core/RequestError.h"
#include "features/diagnostics/PlatformFailure.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <memory>
#include <typeinfo>
#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define KESTRAVA_DEMANGLE 1
#endif

namespace {

std::optional<QString> s_lastError;
std::optional<qint64> s_clockOffset;
std::optional<QString> s_captureShortcut;

QString jsonText(const nlohmann::ordered_json &value)
{
    // dump() would wrap a string in quotes and escape it, so strings are taken raw; other values
    // come out as JSON.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

/// A map as "{key: value, key: value}".
QString mapText(const nlohmann::ordered_json &map)
{
    QStringList pairs;
    for (auto it = map.begin(); it != map.end(); ++it)
        pairs << QString::fromStdString(it.key()) + QStringLiteral(": ") + jsonText(it.value());
    return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
}

QString describeApp(const AppException &e)
{
    QStringList parts{e.message()};
    if (e.code())
        parts << QStringLiteral("код: ") + *e.code();
    if (e.requestId())
        parts << QStringLiteral("запрос: ") + *e.requestId();
    if (e.details().is_object() && !e.details().empty())
        parts << QStringLiteral("детали: ") + mapText(e.details());
    return parts.join(QStringLiteral(" · "));
}

QString typeName(const std::type_info &type)
{
#ifdef KESTRAVA_DEMANGLE
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter; if demangling
    // fails, the raw type name is used.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
#else
    return QString::fromLatin1(type.name());
#endif
}

} // namespace

void Diagnostics::record(std::exception_ptr error)
{
    s_lastError = describe(error);
    AppLog::error(QStringLiteral("error"), *s_lastError);
}

std::optional<QString> Diagnostics::lastError()
{
    return s_lastError;
}

QString Diagnostics::describe(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("нет");
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. The specific handlers
        // must stay above std::exception, which would otherwise catch any type derived from it
        // first.
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return describeApp(e);
    } catch (const RequestError &e) {
        if (e.appException())
            return describeApp(*e.appException());
        return QStringLiteral("RequestError: ") + QString::fromUtf8(e.what());
    } catch (const PlatformFailure &e) {
        // Without message and details only the two separating spaces follow the code, and trimming
        // removes them.
        return (QStringLiteral("Платформа: ") + e.code + u' ' + e.message.value_or(QString()) +
                u' ' + e.details.value_or(QString()))
            .trimmed();
    } catch (const std::exception &e) {
        return typeName(typeid(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

void Diagnostics::noteServerDate(const QByteArray &dateHeader, const QDateTime &receivedAt)
{
    // HTTP dates are English whatever the computer's language: "Mon, 14 Dec 2026 22:05:00 GMT".
    const QString text = QString::fromLatin1(dateHeader).trimmed();
    QDateTime server =
        QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // An unreadable date leaves the earlier offset in place.
    if (!server.isValid())
        return;
    // The quoted 'GMT' is matched as plain text, so the parsed time counts as local. This relabels
    // the same clock reading as UTC; without it the offset would include the computer's time zone.
    // A header of 22:05:00 received at 22:12:00 UTC gives 420.
    server.setTimeZone(QTimeZone::utc());
    s_clockOffset = server.secsTo(receivedAt);
}

std::optional<qint64> Diagnostics::clockOffsetSeconds()
{
    return s_clockOffset;
}

void Diagnostics::noteCaptureShortcut(const QString &text)
{
    s_captureShortcut = text;
}

std::optional<QString> Diagnostics::captureShortcut()
{
    return s_captureShortcut;
}

void Diagnostics::reset()
{
    s_lastError.reset();
    s_clockOffset.reset();
    s_captureShortcut.reset();
}

std::optional<QString> clockCheckText(std::optional<qint64> offsetSeconds)
{
    if (!offsetSeconds || std::abs(*offsetSeconds) <= 60)
        return std::nullopt;
    // Adding 30 before the division rounds to the nearest minute: 89 seconds give 1, 90 give 2.
    // The sign is dropped, so the text does not tell which clock is ahead.
    const qint64 minutes = (std::abs(*offsetSeconds) + 30) / 60;
    return QStringLiteral("Часы кассы расходятся с сервером на %1 мин").arg(minutes);
}
