// Support of the fuzz targets: the readers take file names, so each input is written to
// one scratch file of a folder that lives as long as the fuzzing run.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline QString scratchFolder()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir.path() + QLatin1Char('/');
}

// Writes the input to `name` in the scratch folder and returns its path.
inline QString writeInput(const std::uint8_t* data, std::size_t size, const char* name)
{
    const QString path = scratchFolder() + QLatin1String(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

}  // namespace fuzz
