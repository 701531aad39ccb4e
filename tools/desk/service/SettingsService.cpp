/*
 * Keeps the organisation's settings and the quick messages as two store records of one kind and
 * serves views of them. initialise has to run first, because the readers dereference the stored
 * records without checking that they exist. Reads go to the store each time, so a patch is visible
 * at once to sessions, upload limits and channel signing. patch edits the stored record in place,
 * saves it, and publishes an event if the part shown in sessions has changed.
 */
#include "service/SettingsService.h"

#include "core/ApiError.h"
#include "core/Crypto.h"
#include "core/JsonInput.h"
#include "service/EventBus.h"
#include "store/DeskStore.h"

#include <QRegularExpression>

namespace {

const QString kind = QStringLiteral("settings");
const QString deskId = QStringLiteral("desk");
const QString quickId = QStringLiteral("quick_messages");

// Accepts two-digit hours from 00 to 23 and minutes from 00 to 59: "09:00" passes, while "9:00"
// and "24:00" do not.
bool isClockTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d$"));
    return pattern.match(text).hasMatch();
}

} // namespace

SettingsService::SettingsService(DeskStore &store, EventBus &events)
    : _store(store)
    , _events(events)
{}

void SettingsService::initialise(const QString &realtimeKey, const QString &realtimeSecret,
                                 const QString &realtimePath)
{
    // Works on a copy of the stored record, or on an empty object at first start; the result is
    // put back as a whole below.
    Json doc = _store.find(kind, deskId) ? *_store.find(kind, deskId) : Json::object();
    // Tests for presence, not for a value: a member stored as null counts as present, so a setting
    // that was cleared stays cleared after a restart.
    const auto ensure = [&](const char *name, const Json &value) {
        if (!doc.contains(name))
            doc[name] = value;
    };
    ensure("organization_name", "Демо-магазин «Ромашка»");
    ensure("offhours_notice",
           "Сейчас нерабочее время поддержки. Напишите — мы ответим, как только начнём работу.");
    Json hours;
    hours["from"] = "09:00";
    hours["to"] = "21:00";
    ensure("support_hours", hours);
    ensure("min_version", nullptr);
    ensure("support_email", "support@kestrava.ru");
    ensure("app_update_version", nullptr);
    // 50 * 1024 * 1024 is 52428800 bytes, the same figure maxUploadBytes falls back to.
    ensure("max_upload_bytes", 50 * 1024 * 1024);
    ensure("agent_name", "Анна");
    ensure("disabled_message", "Касса отключена от поддержки. Обратитесь к администратору");
    // The random values are drawn on each call but kept only if the member is missing. Secrets
    // therefore stay the same across restarts, and signatures made with them remain valid.
    ensure("realtime_key", Crypto::randomHex(10).toStdString());
    ensure("realtime_secret", Crypto::randomHex(20).toStdString());
    ensure("storage_secret", Crypto::randomHex(32).toStdString());
    // A start option replaces the stored value and is saved with it, so it stays in force on a
    // later start without the option.
    if (!realtimeKey.isEmpty())
        doc["realtime_key"] = realtimeKey.toStdString();
    if (!realtimeSecret.isEmpty())
        doc["realtime_secret"] = realtimeSecret.toStdString();
    // Unlike the key and secret, the path is rewritten on each start: an empty option brings back
    // "/ws" whatever was stored before.
    doc["realtime_path"] =
        (realtimePath.isEmpty() ? QStringLiteral("/ws") : realtimePath).toStdString();
    _store.put(kind, deskId, doc);

    // The samples are added only when the record itself is absent. A list emptied through
    // setQuickMessages still has its record and is not refilled.
    if (!_store.find(kind, quickId)) {
        Json items = Json::array();
        const auto add = [&](const char *code, const char *title, const char *body) {
            Json item;
            item["code"] = code;
            item["title"] = title;
            item["body"] = body;
            items.push_back(item);
        };
        add("printer", "Не печатает чек", "Касса не печатает чек. Помогите, пожалуйста.");
        add("network", "Нет связи", "На кассе пропала связь с сервером.");
        add("call_me", "Перезвоните", "Перезвоните мне, пожалуйста.");
        Json stored;
        stored["items"] = items;
        _store.put(kind, quickId, stored);
    }
}

// Returns a reference into the store even from const methods; patch relies on this to edit the
// record in place.
SettingsService::Json &SettingsService::document() const
{
    return *_store.find(kind, deskId);
}

// Null and non-string values read as an empty string; use optionalText where unset has to be told
// apart from empty.
QString SettingsService::text(const char *name) const
{
    const Json &value = document()[name];
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

std::optional<QString> SettingsService::optionalText(const char *name) const
{
    const Json &value = document()[name];
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

qint64 SettingsService::maxUploadBytes() const
{
    return document().value("max_upload_bytes", qint64(50 * 1024 * 1024));
}

SettingsService::Json SettingsService::sessionSettings() const
{
    Json settings;
    settings["offhours_notice"] = document()["offhours_notice"];
    // Hours set to null are left out of the session object instead of being sent as null.
    if (document()["support_hours"].is_object())
        settings["support_hours"] = document()["support_hours"];
    return settings;
}

SettingsService::Json SettingsService::realtime() const
{
    Json realtime;
    realtime["key"] = document()["realtime_key"];
    realtime["path"] = document()["realtime_path"];
    return realtime;
}

SettingsService::Json SettingsService::adminView() const
{
    // The members are listed by name, so a new setting stays out of the admin view until it is
    // added here. That keeps realtime_secret and storage_secret from appearing.
    Json view;
    for (const char *name :
         {"organization_name", "offhours_notice", "support_hours", "min_version", "support_email",
          "app_update_version", "max_upload_bytes", "agent_name", "disabled_message"})
        view[name] = document()[name];
    view["realtime"] = realtime();
    return view;
}

SettingsService::Json SettingsService::patch(const Json &body)
{
    using namespace JsonInput;
    Json &doc = document();
    // Has to be taken before the first edit: doc is the live record, and this copy is what the
    // result is compared with at the end.
    const Json before = sessionSettings();
    for (const char *name : {"organization_name", "offhours_notice", "support_email", "agent_name",
                             "disabled_message", "min_version", "app_update_version"}) {
        // An absent member keeps its stored value; a member that is present without a value goes
        // on to the nullable check.
        if (!body.contains(name))
            continue;
        const std::optional<QString> value = optionalString(body, name, 2000);
        // The string_view makes this a comparison of text; comparing the const char pointers
        // directly would compare addresses.
        const bool nullable = std::string_view(name) == "min_version" ||
                              std::string_view(name) == "app_update_version" ||
                              std::string_view(name) == "support_email";
        if (!value && !nullable)
            throw ApiError::invalid(QString::fromLatin1(name), "Поле не может быть пустым");
        doc[name] = value ? Json(value->toStdString()) : Json(nullptr);
    }
    if (body.contains("support_hours")) {
        const Json &hours = body["support_hours"];
        // Null switches the hours off, and sessionSettings then drops the member.
        if (hours.is_null()) {
            doc["support_hours"] = nullptr;
        } else {
            if (!hours.is_object())
                throw ApiError::invalid("support_hours",
                                        "support_hours: объект {from, to} или null");
            const QString from = requireString(hours, "from", 5);
            const QString to = requireString(hours, "to", 5);
            if (!isClockTime(from) || !isClockTime(to))
                throw ApiError::invalid("support_hours", "Время пишется как ЧЧ:ММ");
            // Rebuilt from the two checked values, so other members sent inside support_hours are
            // not stored.
            Json stored;
            stored["from"] = from.toStdString();
            stored["to"] = to.toStdString();
            doc["support_hours"] = stored;
        }
    }
    if (const std::optional<qint64> max = optionalInteger(body, "max_upload_bytes")) {
        if (*max < 1)
            throw ApiError::invalid("max_upload_bytes", "Лимит должен быть больше нуля");
        doc["max_upload_bytes"] = *max;
    }
    _store.save(kind, deskId);
    // Compares only what sessions contain. Changing agent_name is saved without an event, and so
    // is sending the same hours again; changing offhours_notice publishes one.
    if (sessionSettings() != before)
        _events.toSettings(sessionSettings());
    return adminView();
}

SettingsService::Json SettingsService::quickMessages() const
{
    return (*_store.find(kind, quickId))["items"];
}

// Replaces the whole list. The new one is completed before the store is touched, so a bad third
// entry throws and leaves the old list intact; an empty array clears it.
SettingsService::Json SettingsService::setQuickMessages(const Json &body)
{
    using namespace JsonInput;
    const auto it = body.find("items");
    if (it == body.end() || !it->is_array())
        throw ApiError::invalid("items", "items: список быстрых сообщений");
    Json items = Json::array();
    for (const Json &entry : *it) {
        if (!entry.is_object())
            throw ApiError::invalid("items",
                                    "Каждое быстрое сообщение — объект {code, title, body}");
        Json item;
        item["code"] = requireString(entry, "code", 100).toStdString();
        item["title"] = requireString(entry, "title", 200).toStdString();
        item["body"] = requireString(entry, "body", 4000).toStdString();
        items.push_back(item);
    }
    Json stored;
    stored["items"] = items;
    _store.put(kind, quickId, stored);
    return items;
}
