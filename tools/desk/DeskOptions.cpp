/*
 * Turns command line arguments into the desk's settings. One pass stores values over the defaults
 * and stops at the first fault; rules that tie several options together are checked after it.
 * Faults travel only through the error string, so the returned options may be half filled and
 * count only when that string is empty.
 */
#include "DeskOptions.h"

#include <QHostAddress>

DeskOptions DeskOptions::parse(const QStringList &arguments, QString &error)
{
    DeskOptions options;
    // Read before the loop, so an --admin-token argument replaces the value from the environment.
    options.adminToken = qEnvironmentVariable("KESTRAVA_DESK_ADMIN_TOKEN");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        // Moves i onto the value, so the loop's own step lands on the next option. `name` was
        // bound earlier and still refers to the option, which the error texts rely on.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                error = name + QStringLiteral(" needs a value");
                return {};
            }
            return arguments[++i];
        };
        bool ok = true;
        if (name == "--port") {
            const uint port = value().toUInt(&ok);
            // 70000 would become 4464 in quint16, but ok is false by then and the parse fails
            // below.
            ok = ok && port <= 65535;
            options.port = quint16(port);
        } else if (name == "--host") {
            options.host = value();
        } else if (name == "--db") {
            options.databasePath = value();
        } else if (name == "--storage") {
            options.storageDir = value();
        } else if (name == "--admin-token") {
            options.adminToken = value();
        } else if (name == "--realtime-key") {
            options.realtimeKey = value();
        } else if (name == "--realtime-secret") {
            options.realtimeSecret = value();
        } else if (name == "--realtime-path") {
            options.realtimePath = value();
            // "/ws" passes, while "ws", "/ws/" and a lone "/" are refused.
            ok = options.realtimePath.startsWith(QLatin1Char('/')) &&
                 !options.realtimePath.endsWith(QLatin1Char('/'));
        } else if (name == "--activity-timeout") {
            options.activityTimeoutSeconds = value().toInt(&ok);
            ok = ok && options.activityTimeoutSeconds > 0;
        } else if (name == "--agent") {
            options.agent = true;
        } else if (name == "--agent-time-scale") {
            options.agentTimeScale = value().toDouble(&ok);
            ok = ok && options.agentTimeScale >= 0;
        } else if (name == "--tls-cert") {
            options.tlsCertificatePath = value();
            // An empty path must fail here, because usesTls() would read it as TLS being off.
            ok = !options.tlsCertificatePath.isEmpty();
        } else if (name == "--tls-key") {
            options.tlsKeyPath = value();
            ok = !options.tlsKeyPath.isEmpty();
        } else {
            error = QStringLiteral("unknown option ") + name;
            return options;
        }
        // Tested before ok, so a port without a value is reported as missing, not as bad. The
        // caller must therefore pass in an empty error.
        if (!error.isEmpty())
            return options;
        if (!ok) {
            error = QStringLiteral("bad value for ") + name;
            return options;
        }
    }
    if (options.tlsCertificatePath.isEmpty() != options.tlsKeyPath.isEmpty())
        error = QStringLiteral("--tls-cert and --tls-key go together");
    else if (!options.isLoopback() && options.adminToken.isEmpty())
        error = QStringLiteral("listening on %1 needs --admin-token").arg(options.host);
    return options;
}

bool DeskOptions::isLoopback() const
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString DeskOptions::usage()
{
    return QStringLiteral(
        "usage: kestrava_desk [--port N] [--host ADDRESS --admin-token TOKEN] [--db FILE]\n"
        "                     [--storage DIR] [--agent] [--agent-time-scale F]\n"
        "                     [--realtime-key KEY] [--realtime-secret SECRET]\n"
        "                     [--realtime-path /ws] [--activity-timeout SECONDS]\n"
        "                     [--tls-cert FILE --tls-key FILE]\n");
}
