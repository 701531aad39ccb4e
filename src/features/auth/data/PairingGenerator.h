#pragma once

#include "platform/TerminalFile.h"

#include <QObject>
#include <QRandomGenerator>

/// Random values of a pairing request, drawn from a secure source.
class PairingGenerator : public QObject
{
    Q_OBJECT

public:
    /// `random` defaults to the system's cryptographically secure source.
    explicit PairingGenerator(QRandomGenerator *random = nullptr, QObject *parent = nullptr);

    /// A version-4 UUID in its usual lower-case text form.
    QString installId();
    /// 64 lower-case hexadecimal digits.
    QString hex();
    /// Four decimal digits, leading zeros kept.
    QString code();
    PairingFile fresh();

    static QString formatCode(quint32 value);

private:
    QByteArray bytes(int count);

    QRandomGenerator *_random;
};
