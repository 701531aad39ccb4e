#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

/// A support conversation's texts for the search benchmarks: short Russian sentences of a
/// register's troubles, with inflected words, "ё", numbers and punctuation, the same for every
/// run (a fixed seed).
namespace SearchCorpus {

inline const QStringList &words()
{
    static const QStringList list =
        QStringLiteral(
            "принтер принтера принтеру принтером чек чека чеки чеков касса кассы кассе кассу "
            "кассир кассира смена смены смену отчёт отчёта отчёты фискальный фискального "
            "накопитель накопителя ФН ОФД сканер сканера штрихкод штрихкода товар товара товары "
            "цена цены скидка скидки оплата оплаты карта карты терминал терминала эквайринг "
            "банк банка возврат возврата ошибка ошибки ошибку код кода обновление обновления "
            "драйвер драйвера настройка настройки ещё всё уже снова опять сегодня вчера утром "
            "вечером не печатает печатает работает перезагрузите проверьте подключите замените "
            "откройте закройте нажмите выберите пришлите фото скриншот инструкцию лента ленту "
            "бумага бумаги картридж сеть интернет соединение сервер лицензия ключ пароль вход "
            "меню кнопка окно программа программы база данных склад остатки акт счёт договор")
            .split(u' ');
    return list;
}

/// The text of message `i`: 6 to 18 words with a little punctuation and a number now and then.
inline QString body(int i)
{
    QRandomGenerator random(quint32(i) * 2654435761u + 17u);
    const QStringList &vocabulary = words();
    const int count = 6 + int(random.bounded(13));
    QString text;
    for (int w = 0; w < count; ++w) {
        if (w > 0)
            text += random.bounded(8) == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
        if (random.bounded(15) == 0)
            text += QString::number(random.bounded(1000));
        else
            text += vocabulary[int(random.bounded(vocabulary.size()))];
    }
    text[0] = text[0].toUpper();
    return text + (random.bounded(3) == 0 ? QStringLiteral("?") : QStringLiteral("."));
}

/// The name of a file sent with message `i`, for every tenth message.
inline QString fileName(int i)
{
    static const QStringList names{
        QStringLiteral("Инструкция по замене ФН.pdf"), QStringLiteral("скриншот ошибки.png"),
        QStringLiteral("отчёт за смену.xlsx"), QStringLiteral("лог кассы.txt")};
    return names[i % names.size()];
}

} // namespace SearchCorpus
