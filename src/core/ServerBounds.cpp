/*
 * Shortens over-long text, leaving room for the ellipsis.
 */
#include "core/ServerBounds.h"

namespace ServerBounds {

QString cut(const QString &text, qsizetype longest)
{
    if (text.size() <= longest)
        return text;
    qsizetype kept = std::max<qsizetype>(longest - 1, 0);
    // A high surrogate kept last would lose its other half.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QChar(0x2026);
}

} // namespace ServerBounds
