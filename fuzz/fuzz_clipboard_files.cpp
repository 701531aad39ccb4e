// A clipboard's file list (text/uri-list) and encoded picture as another program offers them.
#include "FuzzInput.h"
#include "platform/ClipboardImages.h"

#include <QMimeData>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInput::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    QMimeData mime;
    // The first byte is a switch and not part of the payload: with 0x02 the rest is offered as a
    // file list only, with 0x03 the same bytes also stand as a PNG.
    const QByteArray bytes = FuzzInput::bytes(data + 1, size - 1);
    mime.setData(QStringLiteral("text/uri-list"), bytes);
    if (data[0] & 1)
        mime.setData(QStringLiteral("image/png"), bytes);
    const ClipboardContent content = clipboardContentOf(&mime);
    for (const QString &file : content.files) {
        // A list without files is fine; an empty path in it is not.
        if (file.isEmpty())
            __builtin_trap();
    }
    return 0;
}
