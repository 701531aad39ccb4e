// Frames of the push service and the chat events they carry: the frame is read as the socket
// reads it, its event decoded as the realtime bridge decodes it, and the decoded event applied to
// a real store through the database worker. Decoding never raises (a payload of the wrong shape
// is a `Malformed` event); applying may only end in ServerDataError or DatabaseError.
#include "FuzzInput.h"
#include "core/realtime/PusherFrame.h"
#include "features/chat/api/PushedEvent.h"
#include "features/chat/realtime/ChatEvents.h"
#include "features/chat/realtime/DesktopNotice.h"
#include "features/chat/store/ChatDatabase.h"
#include "features/chat/store/DatabaseError.h"

#include <QTemporaryDir>

using namespace std::chrono;

namespace {

ChatEvents &events()
{
    static QTemporaryDir folder;
    static ChatDatabase database(folder.filePath(QStringLiteral("chat.db")));
    static ChatEvents applier(database);
    return applier;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzInput::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto frame = PusherFrame::read(FuzzInput::text(data, size));
    if (!frame || !frame->data)
        return 0;
    const milliseconds timeout = pusherActivityTimeout(*frame->data, seconds(120));
    if (timeout < seconds(1) || timeout > seconds(120))
        __builtin_trap();
    if (!frame->channel)
        return 0;
    Pushed::Event event = Pushed::decode(pusherEventName(frame->event), *frame->data);
    if (const auto *created = std::get_if<Pushed::MessageCreated>(&event)) {
        // A notice always says something, even for a file without a word.
        const auto notice = desktopNoticeFor(created->message);
        if (notice && notice->body.isEmpty())
            __builtin_trap();
    }
    try {
        FuzzInput::finish(events().apply(std::move(event)));
    } catch (const ServerDataError &) {
    } catch (const DatabaseError &) {
    }
    return 0;
}
