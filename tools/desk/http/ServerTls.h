#pragma once

#include <QSslConfiguration>
#include <QString>

/// The desk's own side of TLS: what the HTTPS and WSS port presents.
namespace ServerTls {

/// A server configuration from PEM files: the certificate, optionally followed by its chain, and
/// its unencrypted private key (RSA or EC). Asks for no client certificate. Throws
/// std::runtime_error naming the file when one cannot be read or does not hold what it should.
QSslConfiguration load(const QString &certificatePath, const QString &keyPath);

} // namespace ServerTls
