/*
 * Turns one WebSocket text into a `PusherFrame` and interprets two of its parts.
 * `PusherFrame::read` decodes the outer JSON, requires an "event" text, then lets `frameData`
 * normalise the payload, which may be an object or JSON packed in a string and so decoded a second
 * time. The event name and the silence timeout are worked out separately by the two free
 * functions.
 */
#include "core/realtime/PusherFrame.h"

#include "core/AppLog.h"
#include "core/BoundedJson.h"
#include "core/JsonRead.h"

#include <algorithm>
#include <cmath>

using json = nlohmann::ordered_json;
using namespace std::chrono;

namespace {

/// A frame or payload nested deeper than any real one is dropped with one line: every copy of it
/// on its way to the store would recurse level by level.
json decodedOrLogged(std::string_view text)
{
    BoundedJson::Decoded decoded = BoundedJson::decode(text);
    if (decoded.refusal == BoundedJson::Refusal::tooDeep)
        AppLog::warn(QStringLiteral("ws"),
                     QStringLiteral("кадр отброшен: вложенность глубже %1 уровней")
                         .arg(BoundedJson::deepestNesting));
    // A member of a local is not moved implicitly on return; without the move the whole tree would
    // be copied.
    return std::move(decoded.value);
}

std::optional<json> frameData(json &frame)
{
    const auto it = frame.find("data");
    if (it == frame.end() || it->is_null())
        return json::object();
    if (it->is_object())
        return std::move(*it);
    if (!it->is_string())
        return std::nullopt;
    const auto &text = it->get_ref<const std::string &>();
    if (text.empty())
        return json::object();
    json decoded = decodedOrLogged(text);
    if (decoded.is_null())
        return json::object();
    if (!decoded.is_object())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<PusherFrame> PusherFrame::read(const QString &text)
{
    json frame = decodedOrLogged(text.toStdString());
    if (!frame.is_object())
        return std::nullopt;
    std::optional<QString> name = JsonRead::textAt(frame, "event");
    if (!name)
        return std::nullopt;
    PusherFrame result;
    result.event = std::move(*name);
    result.channel = JsonRead::textAt(frame, "channel");
    result.data = frameData(frame);
    return result;
}

QString pusherEventName(const QString &name)
{
    if (name.startsWith(QLatin1String("client-")))
        return name;
    // Without a backslash `lastIndexOf` gives -1, so `mid(0)` keeps the whole name.
    return name.mid(name.lastIndexOf(u'\\') + 1);
}

milliseconds pusherActivityTimeout(const json &data, milliseconds ceiling)
{
    const auto timeout = data.find("activity_timeout");
    if (timeout == data.end() || !timeout->is_number())
        return ceiling;
    const double seconds = timeout->get<double>();
    // Written as a negation so that NaN also falls back to the ceiling.
    if (!(seconds > 0))
        return ceiling;
    const double floor = 1.0;
    const double limit = double(ceiling.count()) / 1000;
    // With a ceiling of 120 s, 30 gives 30000 ms, 0.2 gives 1000 and 500 gives 120000.
    return milliseconds(std::llround(std::clamp(seconds, floor, std::max(floor, limit)) * 1000));
}
