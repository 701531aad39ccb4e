#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QVariantMap>

/// The desktop's screenshot portal (org.freedesktop.portal.Screenshot), the one way a Wayland
/// session lets a program see the screen. The portal writes its picture to a file of its own
/// choosing and hands back the address; the file is read into memory and removed at once.
namespace PortalScreenshot {

/// The whole desktop as one picture, without asking the cashier to pick a region. Throws
/// `AppException` when the portal is missing, refuses or does not answer.
QCoro::Task<QImage> take();

/// The object path a request with `token` answers on, for the bus name `sender` (":1.42").
QString requestPath(const QString &sender, const QString &token);

} // namespace PortalScreenshot

/// Receives the portal's one Response signal of a request.
class PortalResponse : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void onResponse(uint code, const QVariantMap &results) { emit answered(code, results); }

signals:
    void answered(uint code, const QVariantMap &results);
};
