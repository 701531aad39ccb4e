/*
 * Compares dotted versions by their first three numbers, and sends the app update request, turning
 * its failures into text to show.
 */
#include "features/update/VersionGate.h"

#include "core/ApiClient.h"

#include <QStringList>
#include <array>

namespace {

// "1.4.2+57" gives {1, 4, 2} and "2.1" gives {2, 1, 0}; a part that is not a number counts as 0.
std::array<long long, 3> components(const QString &version)
{
    const QString plain = version.section(u'+', 0, 0);
    const QStringList parts = plain.split(u'.');
    std::array<long long, 3> result{0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const long long value = parts[i].trimmed().toLongLong(&ok);
        result[i] = ok ? value : 0;
    }
    return result;
}

} // namespace

bool isOutdated(const QString &current, const QString &minimum)
{
    const auto have = components(current);
    const auto need = components(minimum);
    for (int i = 0; i < 3; ++i) {
        // The first differing number decides: 1.9.0 is below 1.10.0, as 9 < 10.
        if (have[i] != need[i])
            return have[i] < need[i];
    }
    return false;
}

QCoro::Task<std::optional<QString>> requestAppUpdate(ApiClient &api)
{
    try {
        co_await api.post(QStringLiteral("/me/app-update"));
        co_return std::nullopt;
    } catch (const AppException &e) {
        co_return e.message();
    } catch (const RequestError &e) {
        // Without an `AppException` inside, control falls through to the general text below.
        if (e.appException())
            co_return e.appException()->message();
    } catch (...) {
    }
    co_return QStringLiteral("Что-то пошло не так. Попробуйте ещё раз");
}
