import QtQuick
import QtQuick.Shapes

// A line icon drawn from a path on a 24-unit grid, so the chat needs no icon font.
Item {
    id: icon

    property string name: ""
    property real size: 18
    property color color: Theme.secondaryText
    property real lineWidth: 2

    readonly property var paths: ({
        "camera": "M3 8 L7.5 8 L9.5 5 L14.5 5 L16.5 8 L21 8 L21 19 L3 19 Z M12 9.5 A3.7 3.7 0 1 1 11.99 9.5",
        "undo": "M8.5 13.5 L4 9 L8.5 4.5 M4 9 L14.5 9 A5.5 5.5 0 0 1 14.5 20 L9 20",
        "paperclip": "M20 11.5 L12 19.5 A5 5 0 0 1 5 12.5 L13 4.5 A3.4 3.4 0 0 1 17.8 9.3 L10.2 16.9 A1.7 1.7 0 0 1 7.8 14.5 L15 7.3",
        "send": "M4 20 L21 12 L4 4 L6.5 12 Z M6.5 12 L13 12",
        "refresh": "M19.5 12 A7.5 7.5 0 1 1 17.3 6.7 M18 3 L18 7.5 L13.5 7.5",
        "close": "M6 6 L18 18 M18 6 L6 18",
        "clock": "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 M12 7.5 L12 12 L15 14",
        "check": "M4.5 12.5 L9.5 17.5 L19.5 6.5",
        "doubleCheck": "M1.5 12.5 L6.5 17.5 L16.5 6.5 M11 16.5 L12 17.5 L22 6.5",
        "alert": "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 M12 7.5 L12 13 M12 16.3 L12 16.6",
        "agent": "M5 14 L5 11 A7 7 0 0 1 19 11 L19 14 M3.5 12.5 L6.5 12.5 L6.5 17.5 L3.5 17.5 Z M17.5 12.5 L20.5 12.5 L20.5 17.5 L17.5 17.5 Z M19 17.5 A6 4 0 0 1 13 21 L11.5 21",
        "file": "M6 3 L14 3 L19 8 L19 21 L6 21 Z M14 3 L14 8 L19 8",
        "download": "M12 4 L12 15 M7 10.5 L12 15.5 L17 10.5 M5 20 L19 20",
        "video": "M3 7 L15 7 L15 17 L3 17 Z M15 10.5 L21 7 L21 17 L15 13.5",
        "brokenImage": "M4 4 L20 4 L20 12 L16 15 L12 12 L8 15 L4 12 Z M4 16 L8 19 L12 16 L16 19 L20 16 L20 20 L4 20 Z",
        "chevron": "M9 5 L16 12 L9 19",
        "back": "M19 12 L5 12 M11 6 L5 12 L11 18",
        "panel": "M3.5 5 L20.5 5 L20.5 19 L3.5 19 Z M14.5 5 L14.5 19",
        "keyboard": "M2.5 7 L21.5 7 L21.5 17 L2.5 17 Z M6 10.5 L6.2 10.5 M10 10.5 L10.2 10.5 M14 10.5 L14.2 10.5 M18 10.5 L18.2 10.5 M7 13.8 L17 13.8",
        "tools": "M14.5 6.5 A4 4 0 0 0 19.5 11.5 L20.5 10.5 A5.5 5.5 0 0 1 13.5 3.5 Z M15 9 L5 19 A1.4 1.4 0 0 0 7 21 L17 11",
        "checkCircle": "M12 3.5 A8.5 8.5 0 1 1 11.99 3.5 M8 12.5 L11 15.5 L16.5 9",
        "search": "M10.5 4 A6.5 6.5 0 1 1 10.49 4 M15.2 15.2 L20.5 20.5",
        "arrowDown": "M12 4 L12 19 M6 13 L12 19 L18 13"
    })

    implicitWidth: size
    implicitHeight: size

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: icon.lineWidth
            strokeColor: icon.color
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            scale: Qt.size(icon.size / 24, icon.size / 24)
            PathSvg { path: icon.paths[icon.name] || "" }
        }
    }
}
