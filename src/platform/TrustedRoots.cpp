/*
 * Extends the process-wide default TLS configuration with certificates read from PEM text. The
 * file function reads the bytes and hands them to the parser, which cuts out one block at a time,
 * collects those that parse and installs them together at the end. A file that cannot be opened
 * ends in a debug line, not in an exception for the caller. Qt applies the default configuration
 * to new connections, so this has to run before the first one that needs these roots.
 */
#include "platform/TrustedRoots.h"

#include <QDebug>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <stdexcept>

namespace TrustedRoots {

int addFromPem(const QByteArray &pem)
{
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    QList<QSslCertificate> accepted;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = pem.indexOf(begin, from);
        if (start < 0)
            break;
        const qsizetype stop = pem.indexOf(end, start + begin.size());
        if (stop < 0)
            break;
        // Step past the block before parsing it: the continue below would otherwise find the same
        // bad block again and loop forever.
        from = stop + end.size();
        const QByteArray block = pem.mid(start, from - start);
        const QSslCertificate certificate(block, QSsl::Pem);
        if (certificate.isNull())
            continue;
        accepted << certificate;
    }
    if (!accepted.isEmpty()) {
        // The default configuration comes back as a copy, so it is extended and then set again;
        // the roots already in it stay.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(accepted);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    return int(accepted.size());
}

void addBundledTrustedRoots(const QString &path)
{
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        addFromPem(file.readAll());
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Корни сертификатов не добавлены: %1")
                                  .arg(QString::fromUtf8(e.what()));
    }
}

} // namespace TrustedRoots
