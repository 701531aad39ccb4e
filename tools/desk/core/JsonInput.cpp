/*
 * Reads typed members out of a JSON request body and throws ApiError when the input does not fit.
 * Callers first turn the body into an object, then ask for members by name. The optional readers
 * share one lookup in which null counts as absent, and the required string and integer readers
 * build on them, adding only the refusal of a missing value. A body that is not a JSON object
 * gives 400, while a bad member gives 422 naming the field.
 */
#include "core/JsonInput.h"

#include "core/ApiError.h"

namespace JsonInput {

namespace {

const Json *member(const Json &object, const char *name)
{
    // The result points into the caller's object and is valid only as long as that object is
    // unchanged.
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

ApiError wrongType(const char *name, const char *expected)
{
    return ApiError::invalid(QString::fromLatin1(name),
                             QStringLiteral("Поле %1 должно быть %2")
                                 .arg(QString::fromLatin1(name), QString::fromUtf8(expected)));
}

} // namespace

Json object(const QByteArray &body, bool emptyIsObject)
{
    // Without emptyIsObject an empty body goes on to the parser and is refused as invalid JSON.
    if (body.trimmed().isEmpty() && emptyIsObject)
        return Json::object();
    // The last argument turns parser exceptions off; a syntax error yields a discarded value,
    // checked next.
    Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (parsed.is_discarded())
        throw ApiError(400, "invalid_json", "Тело запроса — не корректный JSON");
    if (!parsed.is_object())
        throw ApiError(400, "invalid_json", "Тело запроса должно быть JSON-объектом");
    return parsed;
}

QString requireString(const Json &object, const char *name, int maxLength)
{
    // Only absence is refused here: an empty string "" is present and passes.
    const std::optional<QString> value = optionalString(object, name, maxLength);
    if (!value)
        throw ApiError::invalid(QString::fromLatin1(name),
                                QStringLiteral("Не заполнено поле %1").arg(QLatin1String(name)));
    return *value;
}

std::optional<QString> optionalString(const Json &object, const char *name, int maxLength)
{
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw wrongType(name, "строкой");
    QString text = QString::fromStdString(value->get<std::string>());
    // The length counts UTF-16 units, not bytes, so a Cyrillic letter counts as one and most emoji
    // as two.
    if (text.size() > maxLength)
        throw ApiError::invalid(QString::fromLatin1(name),
                                QStringLiteral("Поле %1 слишком длинное").arg(QLatin1String(name)));
    return text;
}

qint64 requireInteger(const Json &object, const char *name)
{
    const std::optional<qint64> value = optionalInteger(object, name);
    if (!value)
        throw ApiError::invalid(QString::fromLatin1(name),
                                QStringLiteral("Не заполнено поле %1").arg(QLatin1String(name)));
    return *value;
}

std::optional<qint64> optionalInteger(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    // Unsigned values must be tested first, because is_number_integer is true for them too.
    // 9223372036854775807 still fits, but 9223372036854775808 would turn negative in the cast and
    // is refused.
    if (value->is_number_unsigned()) {
        if (value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throw wrongType(name, "целым числом");
        return static_cast<qint64>(value->get<std::uint64_t>());
    }
    // Numbers written with a fraction are refused even when whole, such as 5.0.
    if (!value->is_number_integer())
        throw wrongType(name, "целым числом");
    return value->get<qint64>();
}

std::optional<bool> optionalBool(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw wrongType(name, "true или false");
    return value->get<bool>();
}

std::optional<QStringList> optionalStringList(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        throw wrongType(name, "списком строк");
    QStringList list;
    for (const Json &item : *value) {
        // One item of another type refuses the whole list; an empty array gives an empty list,
        // distinct from none.
        if (!item.is_string())
            throw wrongType(name, "списком строк");
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

std::optional<qint64> queryInteger(const QString &value, const char *name, bool present)
{
    // Presence is passed separately so that a parameter given with an empty value is refused, not
    // taken as absent.
    if (!present)
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok)
        throw ApiError::invalid(
            QString::fromLatin1(name),
            QStringLiteral("Параметр %1 должен быть целым числом").arg(QLatin1String(name)));
    return number;
}

} // namespace JsonInput
