#pragma once

#include <QString>
#include <nlohmann/json.hpp>

class DeskStore;
class EventBus;

/// Organisation-wide settings: what terminals see in their session, the version floor, the
/// offered update, upload limits, the realtime app's key and secret, and the quick messages.
class SettingsService
{
public:
    using Json = nlohmann::ordered_json;

    SettingsService(DeskStore &store, EventBus &events);

    /// Fills in what is missing (random secrets on first start) and applies start options.
    void initialise(const QString &realtimeKey, const QString &realtimeSecret,
                    const QString &realtimePath);

    QString text(const char *name) const;
    std::optional<QString> optionalText(const char *name) const;
    qint64 maxUploadBytes() const;
    /// The `settings` object of a session.
    Json sessionSettings() const;
    Json realtime() const;
    /// The admin view (no secrets).
    Json adminView() const;
    /// Changes the given members; announces "SettingsChanged" when terminals see a change.
    Json patch(const Json &body);

    Json quickMessages() const;
    Json setQuickMessages(const Json &body);

private:
    Json &document() const;

    DeskStore &_store;
    EventBus &_events;
};
