#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QUrl>

/// TLS connections wait here for the process's trusted roots. Reading the bundled roots takes a
/// good part of a second on a slow till computer, so start-up does it on a worker thread while
/// the window is built; a TLS connection started before the roots are in place could fail to
/// trust a server they vouch for, so every exchange to an https address passes this gate first
/// (a finished gate costs nothing). Plain http never looks at the roots and does not wait. The
/// realtime socket opens only after a signed-in API call to the same server, which has passed.
namespace TrustGate {

/// At start-up, from the UI thread: connections wait until `rootsAdded` has finished.
void holdUntil(QFuture<void> rootsAdded);

/// Resumes once the roots are in place for a connection to `url`: at once for plain http or when
/// nothing holds the gate.
QCoro::Task<> passed(QUrl url);

} // namespace TrustGate
