#pragma once

#include <QMetaType>
#include <QString>

/// A canned message the quick message bar offers: `title` labels the button, `body` is the text
/// sent, `code` travels with a message sent from it.
struct QuickMessage
{
    Q_GADGET
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString body MEMBER body CONSTANT)

public:
    QString code;
    QString title;
    QString body;

    bool operator==(const QuickMessage &) const = default;
};

Q_DECLARE_METATYPE(QuickMessage)
