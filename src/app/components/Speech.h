#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

/// Texts said to a screen reader that screens share, for QML.
class Speech : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// A code read digit by digit, "4 0 7 1", never as the number four thousand seventy-one.
    Q_INVOKABLE static QString digits(const QString &code);
};
