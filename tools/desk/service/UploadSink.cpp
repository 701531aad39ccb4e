/*
 * Counts body bytes as they arrive and gives the file its final name only when the count is right,
 * so a partial body never appears there. The first error becomes the refusal, after which write
 * returns false and finish does nothing. The callback runs last, once the file is in place.
 */
#include "service/UploadSink.h"

UploadSink::UploadSink(ApiError refusal)
    : _refusal(std::move(refusal))
{}

UploadSink::UploadSink(const QString &finalPath, qint64 expected, std::function<void()> onComplete)
    : _finalPath(finalPath)
    , _part(finalPath + QStringLiteral(".part"))
    , _expected(expected)
    , _onComplete(std::move(onComplete))
{
    if (!_part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        _refusal = ApiError(507, "storage_unavailable", "Хранилище файлов недоступно");
}

bool UploadSink::write(const char *data, qint64 size)
{
    if (_refusal)
        return false;
    // Tested before writing: with 1000 expected and 900 written, a chunk of 101 is refused.
    if (_written + size > _expected || _part.write(data, size) != size) {
        _refusal = ApiError(422, "upload_size_mismatch", "Размер файла не совпадает с заявленным");
        abort();
        return false;
    }
    _written += size;
    return true;
}

void UploadSink::finish()
{
    if (_refusal)
        return;
    _part.close();
    if (_written != _expected) {
        _refusal = ApiError(422, "upload_size_mismatch", "Размер файла не совпадает с заявленным");
        _part.remove();
        return;
    }
    // QFile::rename does not overwrite, so the file of an earlier PUT must go first.
    QFile::remove(_finalPath);
    if (!_part.rename(_finalPath)) {
        _refusal = ApiError(507, "storage_unavailable", "Хранилище файлов недоступно");
        _part.remove();
        return;
    }
    _complete = true;
    _onComplete();
}

void UploadSink::abort()
{
    if (_part.isOpen())
        _part.close();
    _part.remove();
}
