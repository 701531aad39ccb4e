#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <optional>

/// The finished picture: every mark burnt into the pixels as solid black, then cut to `crop`
/// when there is one. Nothing of what lay under a mark survives in the result; marks partly or
/// wholly outside the picture are clipped. The source is left as it was.
QImage redactedPicture(const QImage &source, const QList<QRect> &marks,
                       std::optional<QRect> crop = std::nullopt);
