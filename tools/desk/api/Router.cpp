/*
 * Routes are stored as patterns already split at slashes, and a request is matched against them
 * segment by segment in the order they were added, so the first fit wins.
 */
#include "api/Router.h"

void Router::add(const QByteArray &method, const QString &pattern, Access access, Handler handler)
{
    _routes.push_back(
        {method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), access, std::move(handler)});
}

Router::Match Router::match(HttpRequest &request) const
{
    const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Match result;
    for (const Route &route : _routes) {
        if (route.segments.size() != segments.size())
            continue;
        QMap<QString, QString> params;
        bool same = true;
        for (qsizetype i = 0; i < segments.size() && same; ++i) {
            const QString &part = route.segments[i];
            if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}')))
                params.insert(part.mid(1, part.size() - 2), segments[i]);
            else
                same = part == segments[i];
        }
        if (!same)
            continue;
        // A HEAD request may also use a GET route.
        const bool head = request.method == "HEAD" && route.method == "GET";
        if (route.method != request.method && !head) {
            // The search goes on, since a later route may share the path; without one, this flag
            // tells a wrong method from an unknown path.
            result.otherMethod = true;
            continue;
        }
        request.params = params;
        // Points into _routes, so a later add can leave it dangling.
        result.route = &route;
        return result;
    }
    return result;
}
