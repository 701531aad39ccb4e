#pragma once

#include "platform/TextReader.h"

#include <QList>
#include <QRect>
#include <QStringView>

/// What on a picture of the till must not reach support: card numbers, Russian phone numbers and
/// e-mail addresses, found in the text the reader saw. Pure functions over text and boxes.
namespace PrivateText {

enum class Kind
{
    card,
    phone,
    email
};

/// A stretch of one line of text: `length` characters from `start`.
struct Span
{
    qsizetype start = 0;
    qsizetype length = 0;
    Kind kind = Kind::card;

    friend bool operator==(const Span &, const Span &) = default;
};

/// The Luhn check of a card number's digits (nothing but digits).
bool passesLuhn(QStringView digits);

/// Every private stretch of `line`, left to right, none overlapping: card numbers of 13 to 19
/// digits, in groups split by single spaces or dashes or in one piece, that pass the Luhn check;
/// Russian phone numbers (+7 or 8, then ten digits in the usual groupings); e-mail addresses.
QList<Span> find(QStringView line);

/// The places of the private text among the words read off a picture: one rectangle per
/// stretch, around the words it touches, with a few pixels to spare for the letters' edges.
QList<QRect> areas(const QList<ReadLine> &lines);

} // namespace PrivateText
