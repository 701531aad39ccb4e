#pragma once

#include "features/chat/domain/QuickMessage.h"
#include "features/chat/presentation/common/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>
#include <vector>

/// The quick messages the bar offers, in stored order; empty until the first list arrives.
class QuickMessageListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the chat screen's controller")

public:
    enum Role
    {
        CodeRole = Qt::UserRole + 1,
        TitleRole,
        BodyRole,
    };

    explicit QuickMessageListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setMessages(std::vector<QuickMessage> messages);
    /// The message at `row`, or none.
    std::optional<QuickMessage> at(int row) const;

private:
    /// Each message under its key: the code, made unique by position when codes repeat.
    std::vector<std::pair<QString, QuickMessage>> _rows;
};
