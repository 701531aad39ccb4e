#pragma once

#include <QString>
#include <exception>

class LocalStoreError;

/// A short Russian reason why the chat history file could not be opened, from SQLite's result
/// code; `message` (the store's own text) when the code says nothing more useful.
QString storeFailureReason(int sqliteCode, const QString &message);

/// The failure of binding the chat store at sign-in, as the session flow reports it.
LocalStoreError storeFailureOf(std::exception_ptr failure);
