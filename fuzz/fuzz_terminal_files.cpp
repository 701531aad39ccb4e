// terminal.json and pairing.json as the cash-register program may leave them in the shared
// folder. Reading never fails: whatever the files hold reads as a file or as none.
#include "FuzzInput.h"
#include "platform/TerminalConfig.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInput::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir folder;
    static TerminalConfig config(folder.path());
    const QByteArray bytes = FuzzInput::bytes(data, size);
    put(*config.path(), bytes);
    put(*config.pairingPath(), bytes);
    (void)FuzzInput::finish(config.read(true));
    if (const auto pairing = FuzzInput::finish(config.readPairing())) {
        if (pairing->code.size() != 4)
            __builtin_trap();
    }
    return 0;
}
