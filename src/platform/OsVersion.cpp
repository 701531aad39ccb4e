/*
 * Reads the operating system's version text with two patterns, one for Windows and one for a text
 * that ends in a kernel version. The build number drives the toast check, and the same match gives
 * the display text.
 */
#include "platform/OsVersion.h"

#include "platform/OsInfo.h"

#include <QRegularExpression>

namespace platform {

namespace {

const QRegularExpression &windowsPattern()
{
    // The quotes are optional and stay outside the captures: "Windows 10 Pro" 10.0 (Build 19045)
    // gives Windows 10 Pro and 19045.
    static const QRegularExpression pattern(
        QString::fromUtf8(R"re(^"?(Windows[^"]*?)"?\s+[\d.]+\s+\(Build (\d+)\))re"));
    return pattern;
}

const QRegularExpression &kernelPattern()
{
    static const QRegularExpression pattern(QString::fromUtf8(R"(^(.+), ядро (\S+)$)"));
    return pattern;
}

} // namespace

std::optional<int> windowsBuild(const QString &osVersion)
{
    const QRegularExpressionMatch match = windowsPattern().match(osVersion);
    if (!match.hasMatch())
        return std::nullopt;
    // A run of digits too long for an int matches the pattern but fails here, and reads as no
    // build.
    bool ok = false;
    const int build = match.captured(2).toInt(&ok);
    return ok ? std::optional<int>(build) : std::nullopt;
}

bool windowsToastsSupported(const QString &osVersion)
{
    return windowsBuild(osVersion).value_or(0) >= 10240;
}

QString describeOperatingSystem(const QString &osVersion)
{
    const QRegularExpressionMatch windows = windowsPattern().match(osVersion);
    if (windows.hasMatch()) {
        QString edition = windows.captured(1).trimmed();
        const int build = windows.captured(2).toInt();
        const QString ten = QStringLiteral("Windows 10");
        const qsizetype at = edition.indexOf(ten);
        // Build 22631 turns Windows 10 Pro into Windows 11 Pro; an edition that does not contain
        // "Windows 10" keeps its name whatever its build.
        if (build >= 22000 && at >= 0)
            edition.replace(at, ten.size(), QStringLiteral("Windows 11"));
        return edition + QStringLiteral(" · сборка ") + windows.captured(2);
    }
    const QRegularExpressionMatch kernel = kernelPattern().match(osVersion);
    if (kernel.hasMatch())
        return kernel.captured(1).trimmed() + QStringLiteral(" · ядро ") + kernel.captured(2);
    return osVersion;
}

QString systemVersionText()
{
    const QString text = osVersionText();
    const QString prefix = platformName() + u' ';
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

} // namespace platform
