#include "platform/linux/FreedesktopNotifier.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
constexpr int startTimeoutMs = 3000;

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

} // namespace

std::unique_ptr<DesktopNotifier> createDesktopNotifier(QSystemTrayIcon *)
{
    return std::make_unique<FreedesktopNotifier>();
}

FreedesktopNotifier::FreedesktopNotifier(QObject *parent)
    : DesktopNotifier(parent)
{}

QCoro::Task<bool> FreedesktopNotifier::start()
{
    // Without an address the bus library would start a bus of its own for the display, which
    // nobody listens on: that is no notification service either.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        _reason = QStringLiteral("нет сеансовой шины D-Bus");
        co_return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        _reason = QStringLiteral("нет сеансовой шины D-Bus");
        co_return false;
    }
    QPointer<FreedesktopNotifier> self(this);
    const QDBusMessage answer =
        co_await bus.asyncCall(call(QStringLiteral("GetCapabilities")), startTimeoutMs);
    if (!self)
        co_return false;
    if (answer.type() != QDBusMessage::ReplyMessage) {
        _reason = QStringLiteral("нет службы уведомлений: %1").arg(answer.errorMessage());
        co_return false;
    }
    const QStringList capabilities = answer.arguments().value(0).toStringList();
    // A server that reads markup would take support's "<b>" for formatting: such bodies are
    // escaped before they are sent.
    _bodyMarkup = capabilities.contains(QStringLiteral("body-markup"));
    // An empty sender matches the signals whoever owns the name; naming the service would make Qt
    // look its owner up with a blocking call.
    bus.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
    co_return true;
}

QCoro::Task<> FreedesktopNotifier::show(ShellNotice notice)
{
    QDBusMessage message = call(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kestrava-help"));
    hints.insert(QStringLiteral("x-kestrava-tag"), notice.tag);
    const QString body = _bodyMarkup ? notice.body.toHtmlEscaped() : notice.body;
    const QStringList actions{QStringLiteral("default"), QStringLiteral("Открыть")};
    message << QStringLiteral("Kestrava Help") << uint(0) << QString() << notice.title << body
            << actions << hints << int(-1);
    QPointer<FreedesktopNotifier> self(this);
    const QDBusMessage answer = co_await QDBusConnection::sessionBus().asyncCall(message);
    if (answer.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(answer.errorMessage().toStdString());
    if (self)
        self->_ids.insert(answer.arguments().value(0).toUInt());
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    if (action == QLatin1String("default") && _ids.contains(id))
        emit activated();
}
