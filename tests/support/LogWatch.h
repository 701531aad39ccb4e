#pragma once

#include "core/AppLog.h"

#include <QFile>
#include <QStringList>

/// The log lines written since the watch was made, without their time stamps:
/// "INFO [auth] состояние: …".
class LogWatch
{
public:
    LogWatch() { _offset = size(); }

    QStringList lines() const
    {
        QFile file(AppLog::path().value_or(QString()));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(_offset);
        QStringList result;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            const qsizetype space = line.indexOf(u' ');
            if (space > 0)
                result << line.mid(space + 1);
        }
        return result;
    }

    /// How many lines equal `line` exactly.
    int count(const QString &line) const { return int(lines().count(line)); }
    /// Whether any line contains `text`.
    bool contains(const QString &text) const
    {
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    QString dump() const { return lines().join(u'\n'); }

private:
    static qint64 size()
    {
        QFile file(AppLog::path().value_or(QString()));
        return file.exists() ? file.size() : 0;
    }
    qint64 _offset = 0;
};
