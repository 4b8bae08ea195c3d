// INI files with the semantics the program and its hosts expect: sections and keys are
// case-insensitive, values are returned as written (trimmed), other lines are kept,
// CRLF and LF are both read, text is Latin-1. Every write replaces the whole file through
// a temporary file and a rename, so a failed write leaves the old file as it was.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace orvane::ini {

class IniFile {
public:
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString fileName() const;

    // Reads see the file as it is on disk at the time of the call.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // An integer value; `def` when missing or not an integer.
    int readInteger(const QString& section, const QString& key, int def) const;
    // A number with '.' or ',' as decimal separator; `def` when missing or not a number.
    double readFloat(const QString& section, const QString& key, double def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;  // "1"/"0"
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSection(const QString& section) const;  // key names in file order
    QStringList readSections() const;

    // Each write updates the file at once. false when the file could not be replaced.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeFloat(const QString& section, const QString& key, double value);  // '.' separator
    bool writeBool(const QString& section, const QString& key, bool value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace orvane::ini
