// INI files edited line by line, the way the Windows profile functions treat them.
//
// The file is kept as its list of lines. A write changes, inserts or removes only the
// lines concerned and writes every other line back byte for byte, so comments, blank
// lines, lines we do not understand and the file's line-end style survive. A general INI
// library re-emits the whole file in its own layout (dropping unknown lines and trailing
// comments, turning CRLF into LF, writing "key" instead of "key=" for empty values), which
// hosts that write the same files would not expect.
//
// Every call reads the file afresh: a host may change it between two of our calls.
#include "platform/ini.h"

#include "platform/system.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

namespace orvane::ini {

namespace {

// Larger files are not INI files of ours; they read as empty and are never rewritten.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\r' || u == '\n' || u == '\v' || u == '\f';
}

// Only ASCII white space: Latin-1 0xA0 (no-break space) is part of a value.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

struct Line {
    enum Kind { Other, Section, Key };
    QByteArray raw;  // as in the file, without the line end
    QByteArray end;  // the line's own end: "\r\n", "\n", or "" for a last line without one
    Kind kind = Other;
    QString name;    // section or key name, trimmed
    QString value;   // value of a key line, trimmed
};

struct Document {
    std::vector<Line> lines;
    QByteArray eol = "\n";  // for new lines: the file's first line end, LF for a new file
    bool bom = false;   // the file starts with a UTF-8 byte order mark: it is UTF-8 text
    bool exists = false;
};

QString decode(const Document& doc, const QByteArray& bytes)
{
    return doc.bom ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray encode(const Document& doc, const QString& text)
{
    return doc.bom ? text.toUtf8() : text.toLatin1();
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Where a line's name and value lie. The structure characters ('[', ']', '=', ';', '#')
// and the blanks are ASCII, so they sit at the same places in Latin-1 and in UTF-8 text,
// and a line can be classified on its bytes.
struct LineParts {
    enum Kind { Other, Section, Key } kind = Other;
    const char* nameBegin = nullptr;
    const char* nameEnd = nullptr;
    const char* valueBegin = nullptr;
    const char* valueEnd = nullptr;
};

LineParts splitLine(const char* b, const char* e)
{
    LineParts parts;
    while (b < e && isBlankByte(*b)) ++b;
    while (e > b && isBlankByte(e[-1])) --e;
    if (b == e || *b == ';' || *b == '#')
        return parts;
    if (*b == '[') {
        if (const char* close = static_cast<const char*>(std::memchr(b, ']', static_cast<std::size_t>(e - b)))) {
            const char* nb = b + 1;
            const char* ne = close;
            while (nb < ne && isBlankByte(*nb)) ++nb;
            while (ne > nb && isBlankByte(ne[-1])) --ne;
            parts.kind = LineParts::Section;
            parts.nameBegin = nb;
            parts.nameEnd = ne;
            return parts;
        }
        // An unclosed bracket is read as an ordinary line, as the profile functions do.
    }
    const char* eq = static_cast<const char*>(std::memchr(b, '=', static_cast<std::size_t>(e - b)));
    if (!eq || eq == b)
        return parts;
    const char* ke = eq;
    while (ke > b && isBlankByte(ke[-1])) --ke;
    if (ke == b)
        return parts;
    const char* vb = eq + 1;
    while (vb < e && isBlankByte(*vb)) ++vb;
    parts.kind = LineParts::Key;
    parts.nameBegin = b;
    parts.nameEnd = ke;
    parts.valueBegin = vb;
    parts.valueEnd = e;
    return parts;
}

QString decodeRange(bool utf8, const char* b, const char* e)
{
    return utf8 ? QString::fromUtf8(b, e - b) : QString::fromLatin1(b, e - b);
}

void classify(const Document& doc, Line& line)
{
    const LineParts parts = splitLine(line.raw.constData(), line.raw.constData() + line.raw.size());
    line.kind = Line::Other;
    line.name.clear();
    line.value.clear();
    if (parts.kind == LineParts::Section) {
        line.kind = Line::Section;
        line.name = decodeRange(doc.bom, parts.nameBegin, parts.nameEnd);
    } else if (parts.kind == LineParts::Key) {
        line.kind = Line::Key;
        line.name = decodeRange(doc.bom, parts.nameBegin, parts.nameEnd);
        line.value = decodeRange(doc.bom, parts.valueBegin, parts.valueEnd);
    }
}

// Splits the bytes of an INI text into classified lines.
Document parse(QByteArray data)
{
    Document doc;
    doc.exists = true;
    if (data.startsWith("\xEF\xBB\xBF")) {
        doc.bom = true;
        data.remove(0, 3);
    }
    const qsizetype firstNl = data.indexOf('\n');
    if (firstNl > 0 && data[firstNl - 1] == '\r')
        doc.eol = "\r\n";
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        const qsizetype end = nl < 0 ? data.size() : nl;
        Line line;
        line.raw = data.mid(start, end - start);
        if (nl >= 0) {
            line.end = "\n";
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.end = "\r\n";
            }
        }
        classify(doc, line);
        doc.lines.push_back(std::move(line));
        start = end + 1;
    }
    return doc;
}

// The file's bytes: empty optional for a missing file is told apart by `missing`. nullopt
// when the file exists but cannot be read or is over the limit. Only the file's own size
// is read (plus one byte to notice a file that grew past the limit meanwhile), so reading a
// small file stays cheap.
std::optional<QByteArray> readBytes(const QString& path, qint64 limit, bool* missing)
{
    *missing = false;
    QFileInfo info(path);
    if (!info.exists()) {
        *missing = true;
        return QByteArray();
    }
    if (!info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = f.size();
    if (size > limit)
        return std::nullopt;
    QByteArray data = f.read(size + 1);
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    if (data.size() > size) {
        // The file grows while we read it: take the rest, still bounded by the limit.
        data += f.read(limit + 1 - data.size());
        if (f.error() != QFileDevice::NoError || data.size() > limit)
            return std::nullopt;
    }
    return data;
}

// Reads and parses the file. nullopt when it exists but cannot be read (or is too big):
// reads then give defaults and writes refuse, so an unreadable file is never replaced.
std::optional<Document> load(const QString& path)
{
    bool missing = false;
    std::optional<QByteArray> data = readBytes(path, kMaxFileSize, &missing);
    if (!data)
        return std::nullopt;
    if (missing)
        return Document();
    return parse(std::move(*data));
}

bool save(const QString& path, const Document& doc)
{
    QByteArray out;
    if (doc.bom)
        out += "\xEF\xBB\xBF";
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        out += l.raw;
        // A line that had no end gets one when lines follow it now.
        out += (l.end.isEmpty() && i + 1 < doc.lines.size()) ? doc.eol : l.end;
    }
    return sys::writeFileAtomic(path, out);
}

Line makeLine(const Document& doc, const QString& text)
{
    Line l;
    l.raw = encode(doc, text);
    l.end = doc.eol;
    classify(doc, l);
    return l;
}

// The first key line of `key` in a section named `section` (sections may repeat).
std::optional<std::size_t> findKey(const Document& doc, const QString& section, const QString& key)
{
    bool inSection = false;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind == Line::Section)
            inSection = sameName(l.name, section);
        else if (inSection && l.kind == Line::Key && sameName(l.name, key))
            return i;
    }
    return std::nullopt;
}


// One value straight from the file's bytes, with the answer parse() and findKey() would give
// but without building the line list: a read of a settings file costs one pass and no
// allocation per line.
std::optional<QString> findValue(const QByteArray& data, const QString& section, const QString& key)
{
    const bool utf8 = data.startsWith("\xEF\xBB\xBF");
    const char* p = data.constData() + (utf8 ? 3 : 0);
    const char* const end = data.constData() + data.size();
    auto same = [&](const char* b, const char* e, const QString& name) {
        if (!utf8)
            return QString::compare(QLatin1StringView(b, e - b), name, Qt::CaseInsensitive) == 0;
        return sameName(decodeRange(true, b, e), name);
    };
    bool inSection = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const LineParts parts = splitLine(p, nl ? nl : end);
        p = nl ? nl + 1 : end;
        if (parts.kind == LineParts::Section)
            inSection = same(parts.nameBegin, parts.nameEnd, section);
        else if (inSection && parts.kind == LineParts::Key && same(parts.nameBegin, parts.nameEnd, key))
            return decodeRange(utf8, parts.valueBegin, parts.valueEnd);
    }
    return std::nullopt;
}

// Calls `visit(isSection, name, value)` for every section and key line of the text, in file
// order, as parse() classifies them, without building the line list.
template <typename Visit>
void scanLines(const QByteArray& data, Visit visit)
{
    const bool utf8 = data.startsWith("\xEF\xBB\xBF");
    const char* p = data.constData() + (utf8 ? 3 : 0);
    const char* const end = data.constData() + data.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const LineParts parts = splitLine(p, nl ? nl : end);
        p = nl ? nl + 1 : end;
        if (parts.kind == LineParts::Section)
            visit(true, decodeRange(utf8, parts.nameBegin, parts.nameEnd), QString());
        else if (parts.kind == LineParts::Key)
            visit(false, decodeRange(utf8, parts.nameBegin, parts.nameEnd),
                  decodeRange(utf8, parts.valueBegin, parts.valueEnd));
    }
}

std::optional<QString> lookup(const QString& path, const QString& section, const QString& key)
{
    bool missing = false;
    const std::optional<QByteArray> data = readBytes(path, kMaxFileSize, &missing);
    if (!data || missing)
        return std::nullopt;
    return findValue(*data, section, key);
}

// A line end, NUL or '=' in a name, or ']' in a section, would change the file's
// structure; such names are refused. Line ends in values become blanks for the same reason.
bool validSection(const QString& s)
{
    return !trimBlanks(s).isEmpty() && !s.contains(u']') && !s.contains(u'\n')
        && !s.contains(u'\r') && !s.contains(QChar(0));
}

bool validKey(const QString& k)
{
    const QString t = trimBlanks(k);
    return !t.isEmpty() && !k.contains(u'=') && !k.contains(u'\n') && !k.contains(u'\r')
        && !k.contains(QChar(0)) && !t.startsWith(u'[') && !t.startsWith(u';')
        && !t.startsWith(u'#');
}

QString cleanValue(const QString& v)
{
    QString out = v;
    for (QChar& c : out)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            c = u' ';
    return trimBlanks(out);
}

// General number format with 15 significant digits and '.' as separator, the way the
// program's own float-to-text conversion writes numbers into INI files: fixed notation
// for values from 0.00001 up to 15 integer digits, otherwise "1.5E-7" / "1E20".
QString formatFloat(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);  // d.dddddddddddddde±x: 15 digits
    QString s = QString::fromLatin1(buf);
    const qsizetype ePos = s.indexOf(u'e');
    const int exponent = s.mid(ePos + 1).toInt();
    QString mantissa = s.left(ePos);
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    QString digits = mantissa.left(1) + mantissa.mid(2);  // 15 digits without the point
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    QString out;
    if (std::fabs(v) >= 0.00001 && exponent < 15) {
        if (exponent < 0) {
            out = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
        } else if (digits.size() <= exponent + 1) {
            out = digits + QString(exponent + 1 - digits.size(), u'0');
        } else {
            out = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += u'.' + digits.mid(1);
        out += u'E' + QString::number(exponent);
    }
    return negative ? u'-' + out : out;
}


// The name as compared: case-folded (ASCII names, nearly all of them, by a plain loop).
QString foldedName(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return s.toCaseFolded();
    QString out = s;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(static_cast<char16_t>(c.unicode() + ('a' - 'A')));
    return out;
}
QString valueKey(const QString& section, const QString& key)
{
    return foldedName(section) + QChar(0) + foldedName(key);
}

std::optional<int> integerValue(const std::optional<QString>& v)
{
    if (!v)
        return std::nullopt;
    bool ok = false;
    const int n = v->toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

std::optional<double> parseIniFloat(const QString& text)
{
    QString t = trimBlanks(text);
    t.replace(u',', u'.');
    bool ok = false;
    const double x = QLocale::c().toDouble(t, &ok);
    if (ok && std::isfinite(x))
        return x;
    // The largest doubles written with 15 digits ("1.79769313486232E308") lie just beyond
    // the double range: they read back as the largest double, so that every finite value
    // we write reads back. Anything further out is not a number of ours.
    const QByteArray latin = t.toLatin1();
    std::string_view digits(latin.constData(), static_cast<std::size_t>(latin.size()));
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    long double wide = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(wide))
        return std::nullopt;
    constexpr long double kLargestWritten = 1.79769313486232e308L;
    const long double magnitude = std::fabs(wide);
    if (magnitude > static_cast<long double>(std::numeric_limits<double>::max())
        && magnitude <= kLargestWritten)
        return std::copysign(std::numeric_limits<double>::max(), static_cast<double>(wide));
    if (magnitude > 0 && magnitude < static_cast<long double>(std::numeric_limits<double>::min())
        && static_cast<double>(wide) != 0)
        return static_cast<double>(wide);  // a subnormal value: as close as a double gets
    return std::nullopt;
}

struct IniFile::Impl {
    QString path;
};

IniFile::IniFile(const QString& path) : d(std::make_unique<Impl>())
{
    d->path = path;
}

IniFile::~IniFile() = default;

QString IniFile::fileName() const
{
    return d->path;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    return lookup(d->path, section, key).value_or(def);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    return integerValue(lookup(d->path, section, key)).value_or(def);
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    const auto v = lookup(d->path, section, key);
    if (!v)
        return def;
    return parseIniFloat(*v).value_or(def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const
{
    const auto doc = load(d->path);
    if (!doc)
        return false;
    for (const Line& l : doc->lines)
        if (l.kind == Line::Section && sameName(l.name, section))
            return true;
    return false;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return lookup(d->path, section, key).has_value();
}

QStringList IniFile::readSection(const QString& section) const
{
    QStringList keys;
    const auto doc = load(d->path);
    if (!doc)
        return keys;
    bool inSection = false;
    for (const Line& l : doc->lines) {
        if (l.kind == Line::Section)
            inSection = sameName(l.name, section);
        else if (inSection && l.kind == Line::Key && !keys.contains(l.name, Qt::CaseInsensitive))
            keys << l.name;
    }
    return keys;
}

QStringList IniFile::readSections() const
{
    QStringList sections;
    const auto doc = load(d->path);
    if (!doc)
        return sections;
    for (const Line& l : doc->lines)
        if (l.kind == Line::Section && !sections.contains(l.name, Qt::CaseInsensitive))
            sections << l.name;
    return sections;
}

namespace {

// Sets one key in the parsed file (sec and k trimmed and valid).
void setValue(Document& doc, const QString& sec, const QString& k, const QString& v)
{
    if (const auto i = findKey(doc, sec, k)) {
        // Keep the key as it is spelled in the file.
        Line& l = doc.lines[*i];
        const QByteArray end = l.end;
        l = makeLine(doc, l.name + u'=' + v);
        l.end = end;
        return;
    }

    // New key: after the last key of the first section of that name, or directly after
    // its header when it has none yet.
    std::optional<std::size_t> header;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind == Line::Section) {
            if (header)
                break;
            if (sameName(l.name, sec)) {
                header = i;
                insertAt = i + 1;
            }
        } else if (header && l.kind == Line::Key) {
            insertAt = i + 1;
        }
    }
    Line newLine = makeLine(doc, k + u'=' + v);
    if (header) {
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                         std::move(newLine));
    } else {
        if (!doc.lines.empty() && !trimBlanks(decode(doc, doc.lines.back().raw)).isEmpty())
            doc.lines.push_back(makeLine(doc, QString()));
        doc.lines.push_back(makeLine(doc, u'[' + sec + u']'));
        doc.lines.push_back(std::move(newLine));
    }
}

}  // namespace

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    return writeStrings(section, {{key, value}});
}

bool IniFile::writeStrings(const QString& section, const QList<std::pair<QString, QString>>& values,
                           bool onlyIfPresent)
{
    return writeSections({{section, values}}, onlyIfPresent);
}

bool IniFile::writeSections(const QList<SectionValues>& sections, bool onlyIfPresent)
{
    for (const auto& [section, values] : sections) {
        if (!validSection(section))
            return false;
        for (const auto& kv : values)
            if (!validKey(kv.first))
                return false;
    }
    auto doc = load(d->path);
    if (!doc || (onlyIfPresent && !doc->exists))
        return false;
    for (const auto& [section, values] : sections) {
        const QString sec = trimBlanks(section);
        for (const auto& kv : values)
            setValue(*doc, sec, trimBlanks(kv.first), cleanValue(kv.second));
    }
    return save(d->path, *doc);
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    return writeString(section, key, formatFloat(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    auto doc = load(d->path);
    if (!doc)
        return false;
    bool inSection = false;
    bool changed = false;
    for (auto it = doc->lines.begin(); it != doc->lines.end();) {
        if (it->kind == Line::Section)
            inSection = sameName(it->name, section);
        if (inSection && it->kind == Line::Key && sameName(it->name, trimBlanks(key))) {
            it = doc->lines.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed ? save(d->path, *doc) : true;
}

bool IniFile::eraseSection(const QString& section)
{
    auto doc = load(d->path);
    if (!doc)
        return false;
    bool inSection = false;
    bool changed = false;
    for (auto it = doc->lines.begin(); it != doc->lines.end();) {
        if (it->kind == Line::Section)
            inSection = sameName(it->name, trimBlanks(section));
        if (inSection) {
            it = doc->lines.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    return changed ? save(d->path, *doc) : true;
}


namespace {

// FNV-1a over the UTF-16 units: the names are short, and a snapshot of a large file makes
// tens of thousands of entries, where Qt's seeded string hash costs more than the parse.
struct NameHash {
    std::size_t operator()(const QString& s) const noexcept
    {
        std::uint64_t h = 1469598103934665603ull;
        for (const QChar c : s) {
            h ^= c.unicode();
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

struct IniSnapshot::Data {
    std::unordered_map<QString, QString, NameHash> values;             // folded section + NUL + folded key
    QStringList sections;                                              // as first spelt, in file order
    std::unordered_map<QString, QStringList, NameHash> keysBySection;  // folded section -> key names
};

IniSnapshot::IniSnapshot() : d(std::make_shared<Data>()) {}

IniSnapshot::IniSnapshot(const QByteArray& bytes)
{
    auto data = std::make_shared<Data>();
    QString section;  // folded name of the current section
    QStringList* keys = nullptr;  // its key names
    bool inSection = false;
    scanLines(bytes, [&](bool isSection, const QString& name, const QString& value) {
        if (isSection) {
            section = foldedName(name);
            inSection = true;
            const auto [it, added] = data->keysBySection.try_emplace(section);
            keys = &it->second;
            if (added)
                data->sections << name;
        } else if (inSection) {
            QString k = section;
            k += QChar(0);
            k += foldedName(name);
            if (data->values.try_emplace(std::move(k), value).second)
                *keys << name;
        }
    });
    d = std::move(data);
}

IniSnapshot IniSnapshot::fromFile(const QString& path, qint64 maxBytes)
{
    bool missing = false;
    const std::optional<QByteArray> bytes = readBytes(path, std::min(maxBytes, kMaxFileSize), &missing);
    if (!bytes || missing)
        return IniSnapshot();
    return IniSnapshot(*bytes);
}

IniSnapshot::~IniSnapshot() = default;
IniSnapshot::IniSnapshot(const IniSnapshot&) = default;
IniSnapshot& IniSnapshot::operator=(const IniSnapshot&) = default;
IniSnapshot::IniSnapshot(IniSnapshot&&) noexcept = default;
IniSnapshot& IniSnapshot::operator=(IniSnapshot&&) noexcept = default;

QString IniSnapshot::readString(const QString& section, const QString& key, const QString& def) const
{
    const auto it = d->values.find(valueKey(section, key));
    return it == d->values.end() ? def : it->second;
}

int IniSnapshot::readInteger(const QString& section, const QString& key, int def) const
{
    const auto it = d->values.find(valueKey(section, key));
    if (it == d->values.end())
        return def;
    return integerValue(it->second).value_or(def);
}

double IniSnapshot::readFloat(const QString& section, const QString& key, double def) const
{
    const auto it = d->values.find(valueKey(section, key));
    if (it == d->values.end())
        return def;
    return parseIniFloat(it->second).value_or(def);
}

bool IniSnapshot::sectionExists(const QString& section) const
{
    return d->keysBySection.count(foldedName(section)) != 0;
}

QStringList IniSnapshot::readSection(const QString& section) const
{
    const auto it = d->keysBySection.find(foldedName(section));
    return it == d->keysBySection.end() ? QStringList() : it->second;
}

QStringList IniSnapshot::readSections() const
{
    return d->sections;
}

QString formatIniFloat(double value)
{
    return formatFloat(value);
}

}  // namespace orvane::ini
