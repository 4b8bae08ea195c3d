// INI files with the semantics the program and its hosts expect: sections and keys are
// case-insensitive, values are returned as written (trimmed of blanks), other lines are
// kept byte for byte, CRLF and LF are both read and a file keeps its line-end style, text
// is Latin-1 (UTF-8 when the file starts with a UTF-8 byte order mark). Lines starting
// with ';' or '#' are comments. A section that occurs twice reads as one; of a key that
// occurs twice the first counts, and a write changes that one.
// Every write replaces the whole file through a temporary file and a rename, so a failed
// write leaves the old file as it was. A missing, unreadable or garbled file never fails a
// read: missing values give the default.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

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
    // An integer value, nonzero = true ("1"/"0" as written); `def` when missing or not one.
    bool readBool(const QString& section, const QString& key, bool def) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSection(const QString& section) const;  // key names in file order
    QStringList readSections() const;

    // Each write updates the file at once. false when the file could not be replaced (folder
    // missing or not writable, path is a folder, file unreadable or over 16 MiB) or when the
    // section or key name is empty or holds a character that would break the line layout
    // ('=' or a line end in a key, ']' in a section). Line ends in a value become blanks.
    // Writing a key creates the file and the section when they do not exist.
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one replacement of the file (all or none). With
    // `onlyIfPresent` a missing file is not created: false, nothing written (for files that
    // another program owns and removes when it is done with them).
    bool writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values,
                      bool onlyIfPresent = false);
    // The keys of several sections in one replacement of the file (all or none), each
    // section as writeStrings would write it, in the order given.
    using SectionValues = std::pair<QString, QList<std::pair<QString, QString>>>;
    bool writeSections(const QList<SectionValues>& sections, bool onlyIfPresent = false);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeFloat(const QString& section, const QString& key, double value);  // formatIniFloat
    bool writeBool(const QString& section, const QString& key, bool value);
    // Removing what is not there succeeds without touching the file.
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);  // the header and every line up to the next one

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One parse of an INI text for many reads: the same answers as IniFile's reads of a file
// holding these bytes, each read without going back to the text. Used where one consistent
// reading of a file is wanted (a host's request) or many values are read from a large file.
class IniSnapshot {
public:
    IniSnapshot();  // an empty text
    explicit IniSnapshot(const QByteArray& bytes);
    // The file as it is now; an empty text when it is missing, unreadable or larger than
    // `maxBytes` (at most the 16 MiB that IniFile reads).
    static IniSnapshot fromFile(const QString& path, qint64 maxBytes);
    ~IniSnapshot();
    IniSnapshot(const IniSnapshot&);
    IniSnapshot& operator=(const IniSnapshot&);
    IniSnapshot(IniSnapshot&&) noexcept;
    IniSnapshot& operator=(IniSnapshot&&) noexcept;

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    double readFloat(const QString& section, const QString& key, double def) const;
    bool sectionExists(const QString& section) const;
    QStringList readSection(const QString& section) const;
    QStringList readSections() const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};

// The number of an INI value as readFloat reads it: '.' or ',' as separator, blanks
// around it ignored; nothing when the text is no finite number. A text of a written value
// just beyond the double range ("1.79769313486232E308") reads as the largest double.
std::optional<double> parseIniFloat(const QString& text);

// A number as written into INI files: 15 significant digits, '.' separator, fixed notation
// from 0.00001 up to 15 integer digits, otherwise exponent form ("1.5E-7", "1E20").
QString formatIniFloat(double value);

}  // namespace orvane::ini
