// HTTP/1.1 answer heads and (chunked) bodies of the storage client, whole and cut at every point
// the first byte chooses. A complete answer never holds more than the reader's bounds.
#include "FuzzInput.h"
#include "core/HttpAnswer.h"

namespace {

void check(const QByteArray &bytes, bool closed)
{
    const HttpAnswer answer = HttpAnswer::read(bytes, closed);
    if (answer.state == HttpAnswer::State::complete &&
        (!answer.hasHead() || answer.body.size() > HttpAnswer::longestBody))
        __builtin_trap();
    if (answer.state == HttpAnswer::State::malformed && answer.problem.isEmpty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzInput::bytes(data, size);
    check(bytes, false);
    check(bytes, true);
    if (size > 1)
        check(bytes.left(qsizetype(data[0]) * qsizetype(size) / 256), false);
    return 0;
}
