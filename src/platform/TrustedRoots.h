#pragma once

#include <QByteArray>
#include <QString>

/// The application's own root certificates, added to those the process already trusts.
namespace TrustedRoots {

/// The bundled asset.
inline constexpr const char *bundledPath = ":/assets/certs/cacert.pem";

/// Adds every PEM certificate block of `pem` to the process-wide default TLS configuration, one
/// block at a time: a block that does not parse is skipped. Returns how many were added.
int addFromPem(const QByteArray &pem);

/// Installs the certificates of the file at `path` (the bundled asset by default). Never fails:
/// a missing or unreadable file is reported through the debug print and start-up goes on.
void addBundledTrustedRoots(const QString &path = QString::fromLatin1(bundledPath));

} // namespace TrustedRoots
