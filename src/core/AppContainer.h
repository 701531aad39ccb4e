#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

/// Owns the application's shared services. Each service is created on first use from the factory
/// registered for its type, cached, re-created on demand (`invalidate`) and destroyed at `dispose`
/// in the reverse order of creation. Services are QObjects; observers follow `recreated`.
class AppContainer : public QObject
{
    Q_OBJECT

public:
    explicit AppContainer(QObject *parent = nullptr);
    ~AppContainer() override;

    template <typename T> using Factory = std::function<std::unique_ptr<T>(AppContainer &)>;

    /// Registers (or replaces) the factory of T; a test registers its own before first use.
    template <typename T> void provide(Factory<T> factory)
    {
        _factories[&T::staticMetaObject] = [factory = std::move(factory)](AppContainer &c) {
            return std::unique_ptr<QObject>(factory(c).release());
        };
    }

    /// The cached T, created now when there is none.
    template <typename T> T &get() { return *static_cast<T *>(resolve(&T::staticMetaObject)); }

    /// The cached T, or null when it has not been created.
    template <typename T> T *peek() const
    {
        const auto it = _instances.find(&T::staticMetaObject);
        return it == _instances.end() ? nullptr : static_cast<T *>(it->second.get());
    }

    /// Drops the cached T; the next `get` creates a new one. Emits `recreated` after the drop.
    template <typename T> void invalidate() { drop(&T::staticMetaObject); }

    /// Destroys every service, newest first. Later `get`s create them anew.
    void dispose();

    /// The container of the running application (set by whoever creates the root one).
    static AppContainer *instance();
    /// The same, for code that cannot work without one: throws when none is set.
    static AppContainer &current();
    static void setInstance(AppContainer *container);

signals:
    /// The service named by its class was dropped and will be created anew on next use.
    void recreated(const QByteArray &className);

private:
    QObject *resolve(const QMetaObject *type);
    void drop(const QMetaObject *type);

    std::unordered_map<const QMetaObject *, std::function<std::unique_ptr<QObject>(AppContainer &)>>
        _factories;
    std::unordered_map<const QMetaObject *, std::unique_ptr<QObject>> _instances;
    std::vector<const QMetaObject *> _creationOrder;
};
