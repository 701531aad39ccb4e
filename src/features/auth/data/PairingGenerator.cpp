/*
 * Draws the random parts of a pairing request from one source; fresh() combines an install id, a
 * secret and a code.
 */
#include "features/auth/data/PairingGenerator.h"

// A null `random` selects the system source; a generator passed in is not owned and must outlive
// this object.
PairingGenerator::PairingGenerator(QRandomGenerator *random, QObject *parent)
    : QObject(parent)
    , _random(random ? random : QRandomGenerator::system())
{}

QByteArray PairingGenerator::bytes(int count)
{
    QByteArray result(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        result[i] = char(_random->bounded(256));
    return result;
}

QString PairingGenerator::installId()
{
    QByteArray raw = bytes(16);
    // These two masks set the UUID version and variant bits: 0xAB in byte 6 becomes 0x4B, and 0xFF
    // in byte 8 becomes 0xBF.
    raw[6] = char((quint8(raw[6]) & 0x0F) | 0x40);
    raw[8] = char((quint8(raw[8]) & 0x3F) | 0x80);
    const QString hexText = QString::fromLatin1(raw.toHex());
    return QStringList{hexText.mid(0, 8), hexText.mid(8, 4), hexText.mid(12, 4), hexText.mid(16, 4),
                       hexText.mid(20, 12)}
        .join(u'-');
}

QString PairingGenerator::hex()
{
    return QString::fromLatin1(bytes(32).toHex());
}

QString PairingGenerator::formatCode(quint32 value)
{
    // Four is a minimum width: 42 gives "0042", while 12345 would keep five digits. code() stays
    // within 0 to 9999.
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

QString PairingGenerator::code()
{
    return formatCode(_random->bounded(10000u));
}

PairingFile PairingGenerator::fresh()
{
    PairingFile file;
    file.installId = installId();
    file.secret = hex();
    file.code = code();
    return file;
}
