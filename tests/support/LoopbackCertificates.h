#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace LoopbackCertificates {

inline bool openssl(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A program that could not be started also makes waitForFinished answer false. The exit status
    // comes before the exit code, which means nothing after a crash.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

/// Writes into `folder` an authority of this run only (ca.pem, ca.key) and a certificate for
/// 127.0.0.1 that it signed (server.pem, server.key). Answers whether every step worked.
inline bool make(const QString &folder, const QString &authorityName)
{
    const QString subject = QStringLiteral("/CN=") + authorityName;
    if (!openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", subject},
                 folder))
        return false;
    if (!openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                 folder))
        return false;
    QFile ext(folder + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n") < 0)
        return false;
    // Closing writes out the buffered text; the openssl process started next would otherwise find
    // the file empty.
    ext.close();
    return openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                   folder);
}

} // namespace LoopbackCertificates
