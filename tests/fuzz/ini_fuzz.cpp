// The INI layer on arbitrary file contents. Besides not crashing, the file's reads (which
// scan the bytes) and the snapshot (which parses the lines) must agree, a write must keep
// every other value, and every finite number written must read back.
#include "fuzz_file.h"
#include "platform/ini.h"

#include <cmath>
#include <cstring>

using namespace orvane::ini;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString path = fuzz::writeInput(data, size, "fuzz.ini");
    IniFile file(path);
    const IniSnapshot snap(bytes);
    const QStringList sections = file.readSections();
    if (sections != snap.readSections())
        std::abort();
    for (const QString& section : sections) {
        const QStringList keys = file.readSection(section);
        if (keys != snap.readSection(section))
            std::abort();
        for (const QString& key : keys) {
            if (file.readString(section, key, QStringLiteral("\x01")) != snap.readString(section, key, QStringLiteral("\x02")))
                std::abort();
            (void)file.readInteger(section, key, 0);
            (void)file.readFloat(section, key, 0);
        }
    }
    // A write changes its key and nothing else that was readable.
    if (!sections.isEmpty() && file.writeString(sections.front(), QStringLiteral("FuzzKey"), QStringLiteral("v"))) {
        if (file.readString(sections.front(), QStringLiteral("FuzzKey"), QString()) != QStringLiteral("v"))
            std::abort();
        for (const QString& section : sections)
            for (const QString& key : snap.readSection(section))
                if (key.compare(QStringLiteral("FuzzKey"), Qt::CaseInsensitive) != 0
                    && file.readString(section, key, QString()) != snap.readString(section, key, QString()))
                    std::abort();
    }
    // Any eight bytes as a double: written, it reads back as its own text.
    if (size >= 8) {
        double v = 0;
        std::memcpy(&v, data, sizeof v);
        if (std::isfinite(v)) {
            const std::optional<double> back = parseIniFloat(formatIniFloat(v));
            if (!back || formatIniFloat(*back) != formatIniFloat(v))
                std::abort();
        }
    }
    return 0;
}
