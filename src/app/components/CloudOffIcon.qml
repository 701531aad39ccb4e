import QtQuick
import QtQuick.Shapes

// A crossed-out cloud, drawn so it needs no icon font.
Item {
    id: icon

    property real size: 48
    property color color: Theme.secondaryText

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: icon.size / 14
            strokeColor: icon.color
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            scale: Qt.size(icon.size / 24, icon.size / 24)
            // cloud outline
            startX: 6.5; startY: 18
            PathArc { x: 6.5; y: 10; radiusX: 4; radiusY: 4; direction: PathArc.Clockwise }
            PathArc { x: 17; y: 9; radiusX: 5.5; radiusY: 5.5; direction: PathArc.Clockwise }
            PathArc { x: 17.5; y: 18; radiusX: 4.5; radiusY: 4.5; direction: PathArc.Clockwise }
            PathLine { x: 6.5; y: 18 }
        }
        ShapePath {
            strokeWidth: icon.size / 14
            strokeColor: icon.color
            capStyle: ShapePath.RoundCap
            scale: Qt.size(icon.size / 24, icon.size / 24)
            startX: 3; startY: 3
            PathLine { x: 21; y: 21 }
        }
    }
}
