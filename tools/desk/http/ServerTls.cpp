/*
 * Turns PEM files into the TLS configuration that the server port presents. Each step that fails
 * throws with the reason, so a configuration that is returned holds a certificate and a key.
 */
#include "http/ServerTls.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <stdexcept>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    return file.readAll();
}

} // namespace

namespace ServerTls {

QSslConfiguration load(const QString &certificatePath, const QString &keyPath)
{
    // Checked first, so that a missing TLS library is not reported as a bad certificate or key
    // file.
    if (!QSslSocket::supportsSsl())
        throw std::runtime_error("TLS is not available (no TLS library was loaded)");
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(readFile(certificatePath), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull())
        throw std::runtime_error("no PEM certificate in " + certificatePath.toStdString());

    const QByteArray keyPem = readFile(keyPath);
    QSslKey key;
    // QSslKey must be told the algorithm and is null when the PEM text does not fit it, so each
    // kind is tried in turn.
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec}) {
        key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull())
            break;
    }
    if (key.isNull())
        throw std::runtime_error("no unencrypted PEM private key (RSA or EC) in " +
                                 keyPath.toStdString());

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace ServerTls
