#pragma once

#include <QString>

/// What a screen reader says for the chat's items: one phrase per item, so a message or a tile is
/// read in one go instead of as loose pieces of text.
namespace SpokenTexts {

/// The delivery state of the cashier's own message as said aloud: "ждёт отправки" (queued,
/// sending), "отправлено" (sent, delivered), "прочитано", "не отправлено"; "" for anything else.
QString messageState(const QString &status);

/// One message: "{author}: {text}. {time}", the author "Вы" for the cashier's own (then ", {state}"
/// after the time) and "Поддержка" when the server named nobody; "Сообщение удалено" stands for
/// the text of a deleted message, and "вложений: N" follows the text when files are attached.
QString message(const QString &authorName, bool mine, const QString &body, const QString &timeText,
                const QString &status, bool deleted, int attachmentCount);

/// An attachment tile: "{kind} {name}, {size}" and its state when it is not simply there:
/// "Картинка screen.png, 120 КБ, загружается, 40 %". `kind` is the stored one ("image",
/// "video", anything else is a file), `status` the stored state.
QString attachment(const QString &kind, const QString &name, const QString &sizeText,
                   const QString &status, int progress);

} // namespace SpokenTexts
