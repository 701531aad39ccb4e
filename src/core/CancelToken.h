#pragma once

#include <QObject>

/// Lets the owner of a running request abandon it; the request then fails with kind `cancel`.
class CancelToken : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isCancelled() const { return _cancelled; }

public slots:
    void cancel()
    {
        if (_cancelled)
            return;
        _cancelled = true;
        emit cancelled();
    }

signals:
    void cancelled();

private:
    bool _cancelled = false;
};
