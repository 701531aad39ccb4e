#include "platform/GlobalShortcut.h"

#include <QKeySequence>

QString GlobalShortcut::text(QKeyCombination keys)
{
    // The portable form spells the modifiers as they are printed on a PC keyboard.
    return QKeySequence(keys).toString(QKeySequence::PortableText);
}
