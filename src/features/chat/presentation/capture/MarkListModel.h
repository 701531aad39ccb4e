#pragma once

#include "features/chat/presentation/capture/RedactionEdit.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

/// The marks of the picture on screen, for the editor's view: one row per mark with its place in
/// the picture's pixels and whether it was found or drawn. Changes arrive as the rows that came
/// and went, so the marks already drawn stay as they are.
class MarkListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the capture editor")

public:
    enum Role
    {
        MarkIdRole = Qt::UserRole + 1,
        XRole,
        YRole,
        WidthRole,
        HeightRole,
        AutomaticRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Shows `marks` from now on, announcing the rows removed and inserted since the last call.
    void follow(const QList<Mark> &marks);
    /// Shows the marks of another picture.
    void reset(const QList<Mark> &marks);

private:
    QList<Mark> _shown;
};
