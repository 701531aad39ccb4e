import QtQuick
import QtQuick.Shapes

// A system-update sign: a screen with an arrow pointing down into it.
Item {
    id: icon

    property real size: 72
    property color color: Theme.accent

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: icon.size / 16
            strokeColor: icon.color
            fillColor: "transparent"
            joinStyle: ShapePath.RoundJoin
            capStyle: ShapePath.RoundCap
            scale: Qt.size(icon.size / 24, icon.size / 24)
            // the screen, open at the top where the arrow enters
            startX: 9; startY: 4
            PathLine { x: 4; y: 4 }
            PathLine { x: 4; y: 17 }
            PathLine { x: 20; y: 17 }
            PathLine { x: 20; y: 4 }
            PathLine { x: 15; y: 4 }
        }
        ShapePath {
            strokeWidth: icon.size / 16
            strokeColor: icon.color
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            scale: Qt.size(icon.size / 24, icon.size / 24)
            startX: 9; startY: 21
            PathLine { x: 15; y: 21 }
        }
        ShapePath {
            strokeWidth: icon.size / 16
            strokeColor: icon.color
            fillColor: "transparent"
            joinStyle: ShapePath.RoundJoin
            capStyle: ShapePath.RoundCap
            scale: Qt.size(icon.size / 24, icon.size / 24)
            startX: 12; startY: 2
            PathLine { x: 12; y: 12 }
            PathMove { x: 8.5; y: 8.5 }
            PathLine { x: 12; y: 12 }
            PathLine { x: 15.5; y: 8.5 }
        }
    }
}
