#pragma once

#include "platform/DisplayPreferences.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

/// The text size and contrast the theme follows: read from the system when the application
/// starts and again whenever the system says its theme changed (Windows sends that when high
/// contrast is switched or the text size is changed).
class DisplaySettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(bool highContrast READ highContrast NOTIFY changed)

public:
    /// The one instance; made on first use.
    static DisplaySettings &instance();
    static DisplaySettings *create(QQmlEngine *, QJSEngine *);

    double textScale() const { return _preferences.textScale; }
    bool highContrast() const { return _preferences.highContrast; }

    /// Reads the system's settings again.
    void refresh();
    /// Stands in for the system (tests, screenshots).
    void setPreferences(const platform::DisplayPreferences &preferences);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DisplaySettings();

    platform::DisplayPreferences _preferences;
};
