#include "core/HeapRelease.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapRelease {

namespace {

constexpr int settleMs = 1000;
// Start-up keeps three threads allocating at once: the UI, the QML type loader and the decoding of
// the bundled roots. Sharing two arenas they queued on the allocator's locks (the first screen
// came about a third later); with four each has its own, and the idle chat is no larger, since
// the free memory of every arena goes back when the heap is trimmed.
constexpr int arenas = 4;
// Blocks at least this large get their own mapping, which goes back to the system on free.
// Setting it also stops glibc from raising the threshold after each large free, which otherwise
// lets one big JSON page keep tens of megabytes in the heap for good.
constexpr int ownMappingBytes = 256 * 1024;

} // namespace

void tuneAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, arenas);
    mallopt(M_MMAP_THRESHOLD, ownMappingBytes);
    mallopt(M_TRIM_THRESHOLD, ownMappingBytes);
#endif
}

void releaseNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseSoon()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(settleMs);
        QObject::connect(timer, &QTimer::timeout, &releaseNow);
    }
    timer->start();
}

} // namespace HeapRelease
