/*
 * Gets one picture of the whole desktop through a D-Bus exchange in two stages. `take` makes a
 * token, works out with `requestPath` where the answer will arrive, subscribes a local
 * `PortalResponse` there and only then sends the call. The reply to the call says just whether the
 * request was started; the address of the picture comes later, in the Response signal. Failures
 * that leave no picture are thrown through `portalFailure`, which keeps the technical cause apart
 * from the message shown.
 */
#include "platform/linux/PortalScreenshot.h"

#include "core/AppException.h"
#include "core/AppLog.h"

#include <QCoroDBus>
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <chrono>

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

/// The portal may ask the cashier to allow the picture first.
constexpr std::chrono::seconds patience{120};

AppException portalFailure(const QString &reason)
{
    return AppException(AppErrorKind::unknown, QStringLiteral("Не удалось сделать снимок экрана"),
                        std::nullopt, std::nullopt, {{"portal", reason.toStdString()}});
}

} // namespace

namespace PortalScreenshot {

// The portal derives the same path from the caller's bus name, so the two must match exactly or
// the signal is missed. Sender ":1.42" with token "kestrava7" gives
// "/org/freedesktop/portal/desktop/request/1_42/kestrava7".
QString requestPath(const QString &sender, const QString &token)
{
    QString name = sender;
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return desktopPath + QStringLiteral("/request/") + name + QLatin1Char('/') + token;
}

QCoro::Task<QImage> take()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw portalFailure(QStringLiteral("no session bus"));
    const QString token = QStringLiteral("kestrava%1").arg(QRandomGenerator::system()->generate());
    // Listen before asking: the answer may come before the call returns.
    PortalResponse response;
    const QString path = requestPath(bus.baseService(), token);
    if (!bus.connect(service, path, requestInterface, QStringLiteral("Response"), &response,
                     SLOT(onResponse(uint, QVariantMap))))
        throw portalFailure(QStringLiteral("cannot listen for the answer"));

    QDBusMessage call = QDBusMessage::createMethodCall(
        service, desktopPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
        QStringLiteral("Screenshot"));
    QVariantMap options;
    // Has to be the token used in `path`, since the portal answers on the path built from it.
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << QString() << options;
    QDBusPendingReply<QDBusObjectPath> started = bus.asyncCall(call);
    co_await started;
    if (started.isError()) {
        bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), &response,
                       SLOT(onResponse(uint, QVariantMap)));
        throw portalFailure(started.error().message());
    }
    // `response` lives in the coroutine's frame, so it survives this suspension. When `patience`
    // runs out, `answer` is empty.
    const auto answer = co_await qCoro(&response, &PortalResponse::answered, patience);
    bus.disconnect(service, path, requestInterface, QStringLiteral("Response"), &response,
                   SLOT(onResponse(uint, QVariantMap)));
    if (!answer)
        throw portalFailure(QStringLiteral("no answer"));
    const auto &[code, results] = *answer;
    if (code != 0)
        throw portalFailure(QStringLiteral("refused (%1)").arg(code));
    const QString file = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
    // The constructor decodes the file into memory, so it can be deleted before the picture is
    // checked, and an unreadable one is deleted too.
    QImage picture(file);
    // The unredacted picture must not stay on disk: the portal wrote it, it goes now.
    if (!file.isEmpty() && !QFile::remove(file))
        AppLog::warn(QStringLiteral("capture"),
                     QStringLiteral("снимок портала не удалён с диска: %1").arg(file));
    if (picture.isNull())
        throw portalFailure(QStringLiteral("unreadable picture"));
    co_return picture;
}

} // namespace PortalScreenshot
