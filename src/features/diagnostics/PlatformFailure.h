#pragma once

#include <QString>
#include <exception>
#include <optional>

/// A failure reported by a call into the operating system: a code, and a message and details
/// when the system gave them.
class PlatformFailure : public std::exception
{
public:
    explicit PlatformFailure(QString code, std::optional<QString> message = std::nullopt,
                             std::optional<QString> details = std::nullopt)
        : code(std::move(code))
        , message(std::move(message))
        , details(std::move(details))
        , _what(this->code.toUtf8())
    {}

    const char *what() const noexcept override { return _what.constData(); }

    QString code;
    std::optional<QString> message;
    std::optional<QString> details;

private:
    QByteArray _what;
};
