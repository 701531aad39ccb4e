import QtQuick

// The feed area of a conversation with nothing in it yet.
Item {
    objectName: "emptyChat"

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 10

        GlyphIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "agent"
            size: 48
            lineWidth: 1.6
            color: Theme.secondaryText
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Опишите проблему"
            font.pixelSize: Theme.titleSize
            font.weight: Font.Medium
            color: Theme.text
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Поддержка ответит в рабочее время. Если можно — приложите фото экрана: так разберутся быстрее."
            font.pixelSize: Theme.smallBodySize
            color: Theme.secondaryText
        }
    }
}
