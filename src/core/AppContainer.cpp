/*
 * Creates services on demand and keeps them by type, with a separate list of the order they were
 * finished in. The map and the list must change together, since dispose walks the list to find
 * what to destroy. The running container is a plain pointer that owns nothing.
 */
#include "core/AppContainer.h"

#include <stdexcept>

namespace {
AppContainer *runningContainer = nullptr;
}

AppContainer::AppContainer(QObject *parent)
    : QObject(parent)
{}

AppContainer::~AppContainer()
{
    dispose();
    if (runningContainer == this)
        runningContainer = nullptr;
}

AppContainer *AppContainer::instance()
{
    return runningContainer;
}

AppContainer &AppContainer::current()
{
    if (!runningContainer)
        throw std::runtime_error("no application container");
    return *runningContainer;
}

void AppContainer::setInstance(AppContainer *container)
{
    runningContainer = container;
}

// Recorded only after the factory returns, so dependencies precede their user; factories must not
// depend on each other in a circle.
QObject *AppContainer::resolve(const QMetaObject *type)
{
    if (const auto it = _instances.find(type); it != _instances.end())
        return it->second.get();
    const auto factory = _factories.find(type);
    if (factory == _factories.end())
        throw std::logic_error(std::string("no provider for ") + type->className());
    // The factory may itself ask for other services; those are created (and ordered) first.
    auto created = factory->second(*this);
    QObject *raw = created.get();
    _instances[type] = std::move(created);
    _creationOrder.push_back(type);
    return raw;
}

void AppContainer::drop(const QMetaObject *type)
{
    const auto it = _instances.find(type);
    if (it == _instances.end())
        return;
    // Both records go before the object dies, so its destructor cannot find it through peek.
    std::unique_ptr<QObject> old = std::move(it->second);
    _instances.erase(it);
    std::erase(_creationOrder, type);
    old.reset();
    emit recreated(QByteArray(type->className()));
}

// Emits no recreated signal.
void AppContainer::dispose()
{
    while (!_creationOrder.empty()) {
        const QMetaObject *type = _creationOrder.back();
        _creationOrder.pop_back();
        _instances.erase(type);
    }
}
