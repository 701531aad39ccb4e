#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <memory>

/// A key combination that reaches the client whichever program has the keyboard and whether or
/// not its window is shown: a passive key grab on the X root window, a registered hot key on
/// Windows. Another program may hold the same combination; the grab then fails and says why.
class GlobalShortcut : public QObject
{
    Q_OBJECT

public:
    /// Ctrl+Alt+F12: no register program we know of uses it.
    static constexpr QKeyCombination defaultKeys{Qt::ControlModifier | Qt::AltModifier,
                                                 Qt::Key_F12};
    /// Taken when the default cannot be had: an X server keeps Ctrl+Alt+F1…F12 to itself for
    /// switching to the text consoles.
    static constexpr QKeyCombination fallbackKeys{Qt::ControlModifier | Qt::ShiftModifier,
                                                  Qt::Key_F12};

    explicit GlobalShortcut(QObject *parent = nullptr);
    ~GlobalShortcut() override;

    /// Takes `keys` for this program, giving up any combination taken before. False when the
    /// system refused them; `failure` then says why in the cashier's words.
    bool grab(QKeyCombination keys);
    /// Gives the combination back (also done on destruction).
    void release();
    bool isGrabbed() const { return _grabbed; }
    QKeyCombination keys() const { return _keys; }
    QString failure() const { return _failure; }

    /// "Ctrl+Alt+F12", as the cashier reads it on the keyboard.
    static QString text(QKeyCombination keys);

signals:
    /// The combination was pressed. A key held down may repeat it (X11 does), so whoever acts on
    /// it ignores presses while that action runs.
    void activated();

private:
    class Native;
    std::unique_ptr<Native> _native;
    QKeyCombination _keys;
    QString _failure;
    bool _grabbed = false;
};
