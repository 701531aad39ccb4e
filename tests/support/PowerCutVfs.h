#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <map>
#include <mutex>
#include <sqlite3.h>

/// SQLite's own file system with a record of what reached the disk, installed as the default for
/// as long as it lives (create it before the store opens its file). It counts the syncs of each
/// kind of file and keeps, for every file, its content as of its last sync: what a power cut
/// would leave of it. `cut()` hands that out; `restore()` puts it back once the store is closed,
/// as a machine that lost its power would find its files.
class PowerCutVfs
{
public:
    /// Each file's content as of its last sync, by path; a file never synced (or deleted) is
    /// missing.
    using Disk = std::map<QString, QByteArray>;

    PowerCutVfs()
    {
        _base = sqlite3_vfs_find(nullptr);
        _vfs = *_base;
        _vfs.zName = "power-cut";
        _vfs.szOsFile = int(sizeof(File)) + _base->szOsFile;
        _vfs.pAppData = this;
        _vfs.xOpen = &PowerCutVfs::open;
        _vfs.xDelete = &PowerCutVfs::remove;
        sqlite3_vfs_register(&_vfs, 1);
    }
    ~PowerCutVfs()
    {
        sqlite3_vfs_unregister(&_vfs);
        sqlite3_vfs_register(_base, 1);
    }
    PowerCutVfs(const PowerCutVfs &) = delete;
    PowerCutVfs &operator=(const PowerCutVfs &) = delete;

    /// Writes into write-ahead logs so far (every commit that changed anything makes some).
    int walWrites() const { return _walWrites.load(); }
    /// Syncs of write-ahead logs so far.
    int walSyncs() const { return _walSyncs.load(); }
    /// Syncs of main database files so far.
    int databaseSyncs() const { return _databaseSyncs.load(); }

    /// What is on the disk now.
    Disk cut() const
    {
        std::lock_guard lock(_mutex);
        return _disk;
    }
    /// After the store at `path` is closed: its files as `disk` holds them, and none that it
    /// does not (the shared-memory index goes, as memory does in a power cut).
    static void restore(const Disk &disk, const QString &path)
    {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
            const QString name = path + QLatin1String(suffix);
            QFile::remove(name);
            const auto kept = disk.find(name);
            if (kept == disk.end())
                continue;
            QFile file(name);
            if (file.open(QIODevice::WriteOnly))
                file.write(kept->second);
        }
    }

private:
    struct alignas(8) File
    {
        sqlite3_file base;
        PowerCutVfs *owner;
        sqlite3_file *real;
        int flags;
        QString path;
    };

    static File *of(sqlite3_file *file) { return reinterpret_cast<File *>(file); }
    static PowerCutVfs *owner(sqlite3_vfs *vfs)
    {
        return static_cast<PowerCutVfs *>(vfs->pAppData);
    }

    void synced(File &file)
    {
        if (file.flags & SQLITE_OPEN_WAL)
            ++_walSyncs;
        else if (file.flags & SQLITE_OPEN_MAIN_DB)
            ++_databaseSyncs;
        sqlite3_int64 size = 0;
        if (file.real->pMethods->xFileSize(file.real, &size) != SQLITE_OK)
            return;
        QByteArray content(qsizetype(size), '\0');
        if (size > 0 &&
            file.real->pMethods->xRead(file.real, content.data(), int(size), 0) != SQLITE_OK)
            return;
        std::lock_guard lock(_mutex);
        _disk[file.path] = std::move(content);
    }

    static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags,
                    int *outFlags)
    {
        PowerCutVfs *self = owner(vfs);
        File *shim = of(file);
        shim->base.pMethods = nullptr;
        shim->owner = self;
        shim->real = reinterpret_cast<sqlite3_file *>(shim + 1);
        shim->flags = flags;
        new (&shim->path) QString(name ? QString::fromUtf8(name) : QString());
        const int rc = self->_base->xOpen(self->_base, name, shim->real, flags, outFlags);
        if (shim->real->pMethods)
            shim->base.pMethods = &methods;
        else
            shim->path.~QString();
        return rc;
    }

    static int remove(sqlite3_vfs *vfs, const char *name, int syncDir)
    {
        PowerCutVfs *self = owner(vfs);
        {
            std::lock_guard lock(self->_mutex);
            self->_disk.erase(QString::fromUtf8(name));
        }
        return self->_base->xDelete(self->_base, name, syncDir);
    }

    static sqlite3_file *real(sqlite3_file *file) { return of(file)->real; }

    static int close(sqlite3_file *file)
    {
        const int rc = real(file)->pMethods->xClose(real(file));
        of(file)->path.~QString();
        return rc;
    }
    static int write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset)
    {
        if (of(file)->flags & SQLITE_OPEN_WAL)
            ++of(file)->owner->_walWrites;
        return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
    }
    static int sync(sqlite3_file *file, int flags)
    {
        const int rc = real(file)->pMethods->xSync(real(file), flags);
        if (rc == SQLITE_OK)
            of(file)->owner->synced(*of(file));
        return rc;
    }

    static inline const sqlite3_io_methods methods = {
        3,
        &PowerCutVfs::close,
        [](sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
            return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
        },
        &PowerCutVfs::write,
        [](sqlite3_file *f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        },
        &PowerCutVfs::sync,
        [](sqlite3_file *f, sqlite3_int64 *size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        },
        [](sqlite3_file *f, int lock) { return real(f)->pMethods->xLock(real(f), lock); },
        [](sqlite3_file *f, int lock) { return real(f)->pMethods->xUnlock(real(f), lock); },
        [](sqlite3_file *f, int *out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        },
        [](sqlite3_file *f, int op, void *arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        },
        [](sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file *f, int page, int size, int extend, void volatile **out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        },
        [](sqlite3_file *f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        },
        [](sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file *f, int drop) { return real(f)->pMethods->xShmUnmap(real(f), drop); },
        [](sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
            return real(f)->pMethods->xFetch(real(f), offset, amount, out);
        },
        [](sqlite3_file *f, sqlite3_int64 offset, void *page) {
            return real(f)->pMethods->xUnfetch(real(f), offset, page);
        },
    };

    sqlite3_vfs *_base = nullptr;
    sqlite3_vfs _vfs{};
    std::atomic<int> _walWrites{0};
    std::atomic<int> _walSyncs{0};
    std::atomic<int> _databaseSyncs{0};
    mutable std::mutex _mutex;
    Disk _disk;
};
