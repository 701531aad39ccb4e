#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

/// Faults the admin arms for the next requests that match a method and a path: an error answer,
/// a redirect elsewhere, a delay, a dropped connection, a body of the admin's choice (not JSON,
/// the wrong shape), an answer cut off or stalled halfway, or a false Content-Length.
class FaultInjector
{
public:
    using Json = nlohmann::ordered_json;

    struct Fault
    {
        QString method; ///< empty matches every method
        QString path;   ///< full path; a trailing "*" matches a prefix
        int status = 0; ///< 0: no error answer (a delay alone)
        QString code;
        QString message;
        QString location; ///< non-empty: a redirect (status 3xx) to this address
        int delayMs = 0;
        bool drop = false;
        int remaining = 1;
        int skip = 0;                   ///< matching requests let through before the fault applies
        std::optional<QByteArray> body; ///< answered as is (status 200 unless given)
        /// "close" or "stall" after half of the answer's body (the real or the given one)
        QString cut;
        std::optional<qint64> contentLength; ///< announced instead of the body's length
    };

    /// Adds a fault from an admin body; answers its admin view.
    Json add(const Json &body);
    /// Takes one use of the first fault matching this request.
    std::optional<Fault> take(const QByteArray &method, const QString &path);
    Json list() const;
    void clear() { _faults.clear(); }

private:
    static Json view(const Fault &fault);
    std::vector<Fault> _faults;
};
