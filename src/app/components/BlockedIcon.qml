import QtQuick
import QtQuick.Shapes

// A "blocked" sign: a circle crossed by a diagonal, drawn so it needs no icon font.
Item {
    id: icon

    property real size: 48
    property color color: Theme.secondaryText

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: icon.size / 12
            strokeColor: icon.color
            fillColor: "transparent"
            scale: Qt.size(icon.size / 24, icon.size / 24)
            startX: 12; startY: 3
            PathArc { x: 12; y: 21; radiusX: 9; radiusY: 9 }
            PathArc { x: 12; y: 3; radiusX: 9; radiusY: 9 }
        }
        ShapePath {
            strokeWidth: icon.size / 12
            strokeColor: icon.color
            capStyle: ShapePath.FlatCap
            scale: Qt.size(icon.size / 24, icon.size / 24)
            startX: 5.6; startY: 5.6
            PathLine { x: 18.4; y: 18.4 }
        }
    }
}
