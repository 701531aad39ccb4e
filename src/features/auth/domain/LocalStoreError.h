#pragma once

#include <QString>
#include <stdexcept>

/// The chat history on this computer could not be opened while signing in (the file is locked by
/// another program, read-only, damaged, or the disk is full). Not a failure of the server: the
/// sign-in itself succeeded, so the key stays and a retry may open the store.
class LocalStoreError : public std::runtime_error
{
public:
    /// `reason` is a short Russian text for the cashier; `detail` names the failure for the log.
    LocalStoreError(QString reason, QString detail)
        : std::runtime_error(detail.toStdString())
        , _reason(std::move(reason))
        , _detail(std::move(detail))
    {}

    const QString &reason() const { return _reason; }
    const QString &detail() const { return _detail; }

private:
    QString _reason;
    QString _detail;
};
