#include "app/components/DisplaySettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QWindow>

DisplaySettings &DisplaySettings::instance()
{
    static DisplaySettings *settings = new DisplaySettings;
    return *settings;
}

DisplaySettings *DisplaySettings::create(QQmlEngine *, QJSEngine *)
{
    DisplaySettings *settings = &instance();
    // Shared by every engine of the process, owned by none.
    QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

DisplaySettings::DisplaySettings()
    : _preferences(platform::displayPreferences())
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

void DisplaySettings::refresh()
{
    setPreferences(platform::displayPreferences());
}

void DisplaySettings::setPreferences(const platform::DisplayPreferences &preferences)
{
    if (_preferences == preferences)
        return;
    _preferences = preferences;
    emit changed();
}

bool DisplaySettings::eventFilter(QObject *watched, QEvent *event)
{
    // Every window hears of a theme change; reading once for the first of them is enough, and
    // reading again for the others changes nothing.
    if (event->type() == QEvent::ThemeChange && qobject_cast<QWindow *>(watched))
        refresh();
    return false;
}
