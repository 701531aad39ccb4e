#pragma once

#include <QByteArray>
#include <QString>

/// Secrets, signatures and random ids of the desk.
namespace Crypto {

/// Lower-case hex of `bytes` random bytes from the system's secure source.
QString randomHex(int bytes);
QString sha256Hex(const QByteArray &data);
QString hmacSha256Hex(const QByteArray &key, const QByteArray &message);
/// Compares without leaking where the texts differ.
bool equalConstantTime(const QByteArray &a, const QByteArray &b);
QString requestId();

} // namespace Crypto
