#include "features/diagnostics/SecretMask.h"

#include <QRegularExpression>
#include <functional>

namespace {

const QString mask = QString::fromLatin1(maskedSecret);

QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QRegularExpressionMatch &)> &replacement)
{
    QString result;
    result.reserve(text.size());
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replacement(match);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

/// "Bearer abc…", "Basic dXNl…": the scheme stays, the credentials go.
QString maskSchemes(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\b(Bearer|Basic)(\s+)[^\s"',;]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return replaceAll(text, pattern, [](const QRegularExpressionMatch &m) {
        return m.captured(1) + m.captured(2) + mask;
    });
}

/// token=…, "secret": "…", X-Amz-Signature=…, password: …, app_key=…
QString maskFields(const QString &text)
{
    // The name (any words joined by "_" or "-" around one that says secret), what separates it
    // from its value (JSON's quotes too, escaped or not), and the value.
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9])"
                       "((?:[A-Za-z0-9]+[_-])*"
                       "(?:token|secret|password|passwd|signature|credential|api_?key|key)"
                       "(?:[_-][A-Za-z0-9]+)*)"
                       "(\\\\?\"?\\s*[=:]\\s*)"
                       "(\\\\?\"[^\"]*\"|[^\\s,;&\"'}\\]\\)]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return replaceAll(text, pattern, [](const QRegularExpressionMatch &m) {
        const QString value = m.captured(3);
        // A field whose value is already a scheme's (Authorization: Bearer ***) was masked above;
        // "key: ***" stays as it is.
        const QString keep = m.captured(1) + m.captured(2);
        if (value == mask || value.startsWith(QStringLiteral("Bearer"), Qt::CaseInsensitive) ||
            value.startsWith(QStringLiteral("Basic"), Qt::CaseInsensitive))
            return keep + value;
        if (value.startsWith(QStringLiteral("\\\"")))
            return keep + QStringLiteral("\\\"") + mask + QStringLiteral("\\\"");
        if (value.startsWith(QLatin1Char('"')))
            return keep + QLatin1Char('"') + mask + QLatin1Char('"');
        return keep + mask;
    });
}

/// eyJ….eyJ….sig: a signed web token, whatever surrounds it.
QString maskWebTokens(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)"));
    return replaceAll(text, pattern, [](const QRegularExpressionMatch &) { return mask; });
}

/// 32 or more letters, digits and the marks keys are written with, holding letters and digits
/// both: a key or an access token printed without a name. Words, paths, dates and ids do not look
/// like that.
QString maskRandomRuns(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"([A-Za-z0-9_+=|-]{32,})"));
    static const QRegularExpression uuid(QStringLiteral(
        R"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)"));
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return replaceAll(text, pattern, [](const QRegularExpressionMatch &m) {
        const QString run = m.captured(0);
        if (uuid.match(run).hasMatch() || !run.contains(letter) || !run.contains(digit))
            return run;
        return mask;
    });
}

} // namespace

QString maskSecrets(const QString &text)
{
    return maskRandomRuns(maskWebTokens(maskFields(maskSchemes(text))));
}
