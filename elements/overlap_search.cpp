// The overlap search over the element table and the built-in N lines.
#include "elements/overlap_search.h"

#include "app/text_helpers.h"
#include "engine/n_shell_tables.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace orvane::overlap {

namespace {

enum class Source { Field, N4N6, N5N6 };

// The lines tested per record, in the order they are listed.
struct LineRow {
    const char* field;  // table field, or nullptr for a built-in N line
    const char* name;   // the line name as the element window captions it (UTF-8)
    bool mainSet;       // tested with the main lines too; otherwise only with all lines
    int zMin, zMax;     // with the main lines, tested only for these atomic numbers (the
                        // main line of a series changes with Z); all lines test every Z
    bool mainLine;      // its silicon escape peak is tested as well
    int colour;
    Source source;
};

constexpr int kAnyZ = INT_MAX;
constexpr std::array<LineRow, 28> kLineRows{{
    {"K_ALPHA1", "Ka1", true, -kAnyZ, kAnyZ, true, kColourK, Source::Field},
    {"K_ALPHA2", "Ka2", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    {"K_BETA1", "Kß1", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    {"K_BETA2", "Kß2", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    {"K_BETA3", "Kß3", false, -kAnyZ, kAnyZ, false, kColourK, Source::Field},
    // Ll is the strongest L line of the light elements, where Lα is weak or missing.
    {"L_L", "Ll", true, -kAnyZ, 26, false, kColourL, Source::Field},
    {"L_ALPHA1", "La1", true, 23, kAnyZ, true, kColourL, Source::Field},
    {"L_ALPHA2", "La2", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA2_15", "Lß2/15", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA6", "Lß6", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA1", "Lß1", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_GAMMA1", "Lg1", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_ETA", "Leta", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA3", "Lß3", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_BETA4", "Lß4", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_GAMMA2", "Lg2", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    {"L_GAMMA3", "Lg3", false, -kAnyZ, kAnyZ, false, kColourL, Source::Field},
    // Below cerium the M-zeta line is the main M line; from cerium on M-alpha.
    {"M_Z", "Mz1", true, -kAnyZ, 57, false, kColourMN, Source::Field},
    {"M_ALPHA1_2", "Ma1/2", true, 58, kAnyZ, true, kColourMN, Source::Field},
    {"M_Z2", "Mz2", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_BETA", "Mß", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_N4_M2", "M(N4-M2)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_GAMMA", "Mg", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_N3_M1", "M(N3-M1)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_O4_M3", "M(O4-M3)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {"M_N1_M3", "M(N1-M3)", false, -kAnyZ, kAnyZ, false, kColourMN, Source::Field},
    {nullptr, "N4-N6", true, 58, 95, false, kColourMN, Source::N4N6},
    {nullptr, "N5-N6", false, 70, 95, false, kColourMN, Source::N5N6},
}};

const std::array<QString, kLineRows.size()>& lineNames()
{
    static const std::array<QString, kLineRows.size()> names = [] {
        std::array<QString, kLineRows.size()> n;
        for (size_t i = 0; i < kLineRows.size(); ++i)
            n[i] = QString::fromUtf8(kLineRows[i].name);
        return n;
    }();
    return names;
}

// Plain decimal texts ("6.404", "0,11", "26"), which make up the tables, read directly:
// the search parses a few thousand of them per keystroke in the tolerance edit.
std::optional<double> plainDecimal(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 15)
        return std::nullopt;
    char buffer[16];
    int separators = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buffer[i] = static_cast<char>(c);
        } else if ((c == u'.' || c == u',') && i > 0 && i < n - 1 && separators++ == 0) {
            buffer[i] = '.';
        } else {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n)
        return std::nullopt;
    return value;
}

// A value in the table that is not a number: a data failure like an unreadable file.
struct BadValue {
    QString detail;
};

// Energies in the tables have at most a few decimals; rounding the difference to the
// micro-electronvolt first keeps binary noise (6.391 - 6.404 = -0.0130000000000008) from
// moving the truncated electronvolt.
QString differenceText(double differenceKeV)
{
    double ev = std::round(differenceKeV * 1e9) / 1e6;
    ev = std::clamp(ev, -1e9, 1e9);
    const long long d = static_cast<long long>(std::trunc(ev));
    const QString magnitude = QString::number(std::llabs(d)).rightJustified(3, QLatin1Char(' '));
    return (d > 0 ? QStringLiteral("+") : QStringLiteral("-")) + magnitude;
}

QString numberColumn(const QString& number, const QString& symbol)
{
    QString text = number;
    if (text.size() < 2)
        text.prepend(QStringLiteral("  "));
    return text + QStringLiteral("   ") + symbol;
}

// One record of EdxData1.DBF as the search reads it.
struct Record {
    QString number;        // ATOMIC_NR as written
    QString symbol;        // EL_SYMB
    QString numberColumn;  // the list's number column: "  8   O"
    // The text of each line (of the built-in N lines for those rows); "" = no line.
    std::array<QString, kLineRows.size()> texts;
};

// A line the search tests, in the order it tests them: the line's text is not empty and,
// for the main lines, the record's atomic number is in the line's range. A record whose
// atomic number is not a number is a single entry with badRecord set, where the search
// stops.
struct TestedLine {
    double energy = 0.0;  // keV; NaN when the text is not a number (and for a bad record)
    std::uint32_t record = 0;
    std::uint8_t line = 0;  // row of kLineRows
    bool badRecord = false;
};

// Positions of tested lines grouped by energy in steps of kStepKeV, each step's positions
// in line order, built in one pass. Energies outside 0..kSteps * kStepKeV are kept apart
// and always looked at.
class EnergyIndex {
public:
    static constexpr double kStepKeV = 0.05;
    static constexpr int kSteps = 4000;  // up to 200 keV

    // Indexes lines[0..end) at their energy minus `shift`, those for which `use` holds.
    template <class Use>
    void build(const std::vector<TestedLine>& lines, std::size_t end, double shift, Use use)
    {
        std::vector<std::uint32_t> count(kSteps + 1, 0);
        for (std::size_t i = 0; i < end; ++i)
            if (use(lines[i])) {
                const int step = stepOf(lines[i].energy - shift);
                if (step < 0)
                    outside_.push_back(std::uint32_t(i));
                else
                    ++count[size_t(step) + 1];
            }
        for (int k = 0; k < kSteps; ++k)
            count[size_t(k) + 1] += count[size_t(k)];
        start_ = count;
        positions_.resize(count[kSteps]);
        for (std::size_t i = 0; i < end; ++i)
            if (use(lines[i])) {
                const int step = stepOf(lines[i].energy - shift);
                if (step >= 0)
                    positions_[count[size_t(step)]++] = std::uint32_t(i);
            }
    }

    // Appends every position whose energy lies in [lo, hi], and some more.
    void collect(double lo, double hi, std::vector<std::uint32_t>& out) const
    {
        out.insert(out.end(), outside_.begin(), outside_.end());
        if (start_.empty() || !(hi >= 0.0) || !(lo < kSteps * kStepKeV))
            return;
        // One step more on each side, so that rounding at a step boundary loses nothing.
        const int first = std::max(0, (lo > 0.0 ? int(lo / kStepKeV) : 0) - 1);
        const int last = std::min(kSteps - 1, (hi < kSteps * kStepKeV ? int(hi / kStepKeV) : kSteps - 1) + 1);
        out.insert(out.end(), positions_.begin() + start_[size_t(first)], positions_.begin() + start_[size_t(last) + 1]);
    }

private:
    static int stepOf(double energy)
    {
        if (!(energy >= 0.0 && energy < kSteps * kStepKeV))
            return -1;
        return std::min(kSteps - 1, int(energy / kStepKeV));
    }

    std::vector<std::uint32_t> start_;  // kSteps + 1 offsets into positions_
    std::vector<std::uint32_t> positions_;
    std::vector<std::uint32_t> outside_;
};

// A main line gives a silicon escape peak only when its photons can ionise the detector's
// silicon K shell: a line at or below the K edge has no escape peak (it would lie at or
// below 0.09 keV, or at a negative energy).
bool hasEscapePeak(const TestedLine& t)
{
    return kLineRows[t.line].mainLine && t.energy > silicon_escape::kEdgeKeV;
}

// The lines one kind of search tests (main lines or all lines), in the order it tests
// them, with an index by energy so that a search looks only at the lines near its target.
struct TestedLines {
    std::vector<TestedLine> lines;
    EnergyIndex byEnergy;  // the lines themselves
    EnergyIndex byEscape;  // the escape peaks of the lines that have one tested
    // Position of the first entry that is not a number (the search stops there), or the
    // number of lines.
    std::size_t firstBad = 0;

    void add(const TestedLine& t) { lines.push_back(t); }
    void buildIndex()
    {
        firstBad = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].badRecord || std::isnan(lines[i].energy)) {
                firstBad = i;
                break;
            }
        byEnergy.build(lines, firstBad, 0.0, [](const TestedLine&) { return true; });
        byEscape.build(lines, firstBad, kSiliconEscapeKeV, [](const TestedLine& t) { return hasEscapePeak(t); });
    }
};

// The element table read once, in record order, with the lines the search tests for the
// main lines and for all lines.
class ElementTable {
public:
    std::vector<Record> records;
    TestedLines mainLines;
    TestedLines allLines;
    char separator = '.';  // the program's decimal separator when the texts were read

    // The energy column of a hit ("6.404 keV"), formatted on first use and then kept:
    // formatting every line in advance would slow down each re-read of the file.
    QString energyColumn(const TestedLine& t, bool escape, double energy) const
    {
        const std::uint32_t key = (t.record * std::uint32_t(kLineRows.size()) + t.line) * 2 + (escape ? 1 : 0);
        std::lock_guard lock(formatted_.mutex);
        QString& text = formatted_.texts[key];
        if (text.isNull())
            text = FloatToStrF(energy, FloatFormat::Fixed, 6, 3) + QStringLiteral(" keV");
        return text;
    }

private:
    struct Formatted {
        std::mutex mutex;
        std::unordered_map<std::uint32_t, QString> texts;
    };
    mutable Formatted formatted_;
};

class Search {
public:
    Search(const SearchInput& input, SearchResult& result, const ElementTable& table,
           double target, double bound)
        : in(input), r(result), table(table), e0(target), bound(bound),
          typed(input.searchedCaption == TypedEnergyCaption())
    {
    }

    // Tests the lines in their order: the rows of every hit before the first value that
    // is not a number, then that failure. Only the lines within reach of the target are
    // looked at, through the energy index.
    void run(const TestedLines& tested)
    {
        const auto& names = lineNames();
        // The energy label is set by the first line tested (none when the search stops at
        // once at a record whose atomic number is not a number).
        if (!tested.lines.empty() && !tested.lines.front().badRecord)
            r.labelEnergy = in.selectedLineEnergyText + QStringLiteral(" keV +- ");

        // Candidates from the index, a little wider than the bound; the test below decides.
        const double reach = bound + 1e-9;
        std::vector<std::uint32_t> candidates;
        tested.byEnergy.collect(e0 - reach, e0 + reach, candidates);
        if (in.escapePeaks)
            tested.byEscape.collect(e0 - reach, e0 + reach, candidates);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

        for (const std::uint32_t i : candidates) {
            const TestedLine& t = tested.lines[i];
            const double e = t.energy;
            const bool direct = std::fabs(e - e0) <= bound;
            const double escape = e - kSiliconEscapeKeV;
            const bool escapeHit = in.escapePeaks && hasEscapePeak(t) && std::fabs(escape - e0) <= bound;
            if (!direct && !escapeHit)
                continue;
            const Record& rec = table.records[t.record];
            if (isSearchedLine(rec.symbol, names[t.line]))
                continue;
            if (direct)
                appendRow(t, rec, names[t.line], e, false);
            if (escapeHit)
                appendRow(t, rec, names[t.line] + QStringLiteral("-Esc"), escape, true);
        }
        if (tested.firstBad < tested.lines.size())
            throw badValue(tested.lines[tested.firstBad]);
    }

private:
    BadValue badValue(const TestedLine& t) const
    {
        const Record& rec = table.records[t.record];
        if (t.badRecord)
            return {QStringLiteral("ATOMIC_NR \"%1\" is not a number").arg(rec.number)};
        return {QStringLiteral("Z %1, line %2: \"%3\" is not a number")
                    .arg(rec.number, lineNames()[t.line], rec.texts[t.line])};
    }

    // symbol + " " + name equals SelectedLineName
    bool isSearchedLine(const QString& symbol, const QString& name) const
    {
        const QString& target = in.selectedLineName;
        return target.size() == symbol.size() + 1 + name.size() && target.startsWith(symbol) &&
               target.at(symbol.size()) == QLatin1Char(' ') && target.endsWith(name);
    }

    void appendRow(const TestedLine& t, const Record& rec, const QString& name, double energy,
                   bool escape)
    {
        r.numbers << rec.numberColumn;
        r.names << name;
        r.energies << table.energyColumn(t, escape, energy);
        // The element of the searched line stays red; a typed energy marks no element red,
        // so there every hit is coloured.
        if (typed || rec.number != in.currentAtomicNumber)
            r.chart.colours.push_back({rec.number, kLineRows[t.line].colour});
        r.differences << differenceText(energy - e0);
        if (++rowsInBlock == kRowsPerSeparator) {
            rowsInBlock = 0;
            const QString sep = SeparatorRow();
            r.numbers << sep;
            r.names << sep;
            r.energies << sep;
            r.differences << sep;
        }
    }

    const SearchInput& in;
    SearchResult& r;
    const ElementTable& table;
    const double e0;
    const double bound;
    const bool typed;
    int rowsInBlock = 0;
};

int fieldIndex(const QStringList& names, const QString& name)
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw dbase::DbfFieldError(QStringLiteral("The table EdxData1.DBF has no field %1").arg(name));
}

// Reads every record of EdxData1.DBF in `folder` through `query` (closed after). Throws
// DbfError when the file cannot be read or lacks a field. A value that is not a number is
// kept as such: the search reports it when it reaches it, after the rows found before.
std::shared_ptr<ElementTable> readElementTable(const QString& folder, dbase::Query& query)
{
    auto table = std::make_shared<ElementTable>();
    table->separator = DecimalSeparator();
    struct CloseAfter {
        dbase::Query& q;
        ~CloseAfter() { q.close(); }
    } closeAfter{query};
    query.close();
    query.setFolder(folder);
    query.clearSql();
    query.addSql(QStringLiteral("select * from EdxData1.DBF"));
    query.open();

    const QStringList fields = query.fieldNames();
    const int numberField = fieldIndex(fields, QStringLiteral("ATOMIC_NR"));
    const int symbolField = fieldIndex(fields, QStringLiteral("EL_SYMB"));
    std::array<int, kLineRows.size()> lineField{};
    for (size_t i = 0; i < kLineRows.size(); ++i)
        lineField[i] = kLineRows[i].field ? fieldIndex(fields, QLatin1String(kLineRows[i].field)) : -1;

    table->records.reserve(size_t(query.recordCount()));
    for (query.first(); !query.eof(); query.next()) {
        const auto index = static_cast<std::uint32_t>(table->records.size());
        Record& rec = table->records.emplace_back();
        rec.symbol = query.fieldText(symbolField);
        rec.number = query.fieldText(numberField);
        rec.numberColumn = numberColumn(rec.number, rec.symbol);
        const std::optional<double> zValue = NumberFromText(rec.number);
        if (!zValue) {
            TestedLine bad;
            bad.energy = std::numeric_limits<double>::quiet_NaN();
            bad.record = index;
            bad.badRecord = true;
            table->mainLines.add(bad);
            table->allLines.add(bad);
            continue;
        }
        const int z = static_cast<int>(std::lround(std::clamp(*zValue, -1e6, 1e6)));
        const NLineRow* nLines = nLineRow(z);
        for (size_t i = 0; i < kLineRows.size(); ++i) {
            const LineRow& row = kLineRows[i];
            QString& text = rec.texts[i];
            if (row.source == Source::Field) {
                text = query.fieldText(lineField[i]);
            } else if (nLines) {
                const double value = row.source == Source::N4N6 ? nLines->n4_n6 : nLines->n5_n6;
                if (value != 0.0)
                    text = FloatToStr(value);
            }
            if (text.isEmpty())
                continue;
            TestedLine t;
            t.energy = NumberFromText(text).value_or(std::numeric_limits<double>::quiet_NaN());
            t.record = index;
            t.line = static_cast<std::uint8_t>(i);
            table->allLines.add(t);
            if (row.mainSet && z >= row.zMin && z <= row.zMax)
                table->mainLines.add(t);
        }
    }
    table->mainLines.buildIndex();
    table->allLines.buildIndex();
    return table;
}

// The parsed table is kept between searches (the overlap window searches on every
// keystroke of its tolerance edit) and read again when the file is no longer the one
// read: another file in its place, another size, modification or change time.
//
// File times come from a clock that ticks in steps of milliseconds (seconds on some file
// systems), so a write within the same step as the read would leave every time unchanged.
// A table read less than kSettleTimeNs (3 s) after the file last changed is read again
// on the next search; once it has been read later than that, any further write moves the
// change time. Grid edits write the file, so the next search always sees them.
constexpr std::int64_t kSettleTimeNs = 3'000'000'000;

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const QByteArray& path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    FileStamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.changedNs = std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

// The program's clock (tests set it).
std::int64_t clockNs()
{
    return sys::services().now().toMSecsSinceEpoch() * 1'000'000;
}

class TableCache {
public:
    // The table of `folder`, from memory when the file is still the one read.
    std::shared_ptr<const ElementTable> get(const QString& folder, dbase::Query& query)
    {
        const QByteArray path = tablePath(folder);
        const char separator = DecimalSeparator();
        const std::optional<FileStamp> before = stampOf(path);
        {
            std::lock_guard lock(mutex_);
            if (table_ && before && path == path_ && *before == stamp_ && settled_
                && separator == table_->separator)
                return table_;
        }
        const std::int64_t readStart = clockNs();
        std::shared_ptr<const ElementTable> table = readElementTable(folder, query);
        const std::optional<FileStamp> after = stampOf(path);
        std::lock_guard lock(mutex_);
        if (before && after && *before == *after) {
            path_ = path;
            stamp_ = *before;
            settled_ = readStart - before->changedNs > kSettleTimeNs;
            table_ = table;
        } else {
            table_.reset();  // changed while being read: keep nothing
        }
        return table;
    }

private:
    // The file a query of `folder` opens. A relative folder depends on the working folder,
    // so only an absolute one is remembered.
    QByteArray tablePath(const QString& folder)
    {
        const bool absolute = !folder.isEmpty() && QDir::isAbsolutePath(folder);
        if (absolute) {
            std::lock_guard lock(mutex_);
            if (folder == lastFolder_)
                return lastPath_;
        }
        const QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
        const QByteArray path =
            QFile::encodeName(QFileInfo(dir.filePath(QStringLiteral("EdxData1.DBF"))).absoluteFilePath());
        if (absolute) {
            std::lock_guard lock(mutex_);
            lastFolder_ = folder;
            lastPath_ = path;
        }
        return path;
    }

    std::mutex mutex_;
    QString lastFolder_;
    QByteArray lastPath_;
    QByteArray path_;
    FileStamp stamp_;
    bool settled_ = false;
    std::shared_ptr<const ElementTable> table_;
};

TableCache& tableCache()
{
    static TableCache cache;
    return cache;
}

}  // namespace

QString SeparatorRow() { return QStringLiteral("-----"); }
QString TypedEnergyCaption() { return QStringLiteral(" ?"); }
QString DataErrorText() { return QStringLiteral("*** Data Error #4b *** "); }

std::optional<double> NumberFromText(const QString& text)
{
    if (const std::optional<double> plain = plainDecimal(text))
        return plain;
    // Otherwise the program's own conversion decides what is a number; the value is then
    // read at full precision, since the single-precision result moves 3-decimal energies
    // by up to a quarter of an electronvolt.
    if (!StrToFloatChecked(text))
        return std::nullopt;
    bool ok = false;
    const double value = CommaToPoint(text).toDouble(&ok);  // locale-independent
    return ok ? value : 0.0;  // the placeholder texts
}

QString ToleranceHint(const QString& toleranceText, int languageGerman)
{
    const bool german = languageGerman != 0;
    if (toleranceText.trimmed().isEmpty())
        return german ? QStringLiteral("leer: 100 eV") : QStringLiteral("empty: 100 eV");
    return german ? QStringLiteral("keine Toleranz: 100 eV") : QStringLiteral("no tolerance: 100 eV");
}

WindowTexts OverlapWindowTexts(int languageGerman)
{
    if (languageGerman != 0)
        return {QStringLiteral("Überlagerung"), QStringLiteral("alle"), QStringLiteral("Haupt"),
                QStringLiteral("Orvane (Überlagerungsuche)")};
    return {QStringLiteral("Overlap"), QStringLiteral("all"), QStringLiteral("main"),
            QStringLiteral("Orvane (overlap query)")};
}

LegendLabel LegendK() { return {QStringLiteral("K-overlaps"), kColourK}; }
LegendLabel LegendL() { return {QStringLiteral("L-overlaps"), kColourL}; }
LegendLabel LegendM() { return {QStringLiteral("M-overlaps"), kColourMN}; }
QString LabelAllText() { return QStringLiteral("with all lines"); }
QString LabelAlphaText() { return QStringLiteral("with alpha lines"); }

std::optional<QString> RowAtomicNumber(const QString& numberColumnText)
{
    if (numberColumnText.trimmed() == SeparatorRow())
        return std::nullopt;
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = leadingNumber.match(numberColumnText);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

SearchResult RunOverlapSearch(const SearchInput& input, dbase::Query& query)
{
    SearchResult r;
    const WindowTexts texts = OverlapWindowTexts(input.languageGerman);
    const bool typed = input.searchedCaption == TypedEnergyCaption();

    // A tolerance is a number of eV, 0 or more. Anything else (an empty edit while the user
    // types a new value too) is searched with 100 eV, and the window says so.
    std::optional<float> tolerance;
    if (IsNumberText(input.toleranceText))
        tolerance = StrToFloatChecked(input.toleranceText);
    if (tolerance && !(*tolerance >= 0.0f))
        tolerance.reset();
    r.toleranceText = input.toleranceText;
    if (!tolerance) {
        tolerance = static_cast<float>(kDefaultToleranceEv);
        r.toleranceText = QStringLiteral("100");
        r.toleranceReplaced = true;
        r.toleranceHint = ToleranceHint(input.toleranceText, input.languageGerman);
    }

    ChartMarks& chart = r.chart;
    if (typed) {
        chart.panelOverlap = input.selectedLineEnergyText + QStringLiteral(" keV");
    } else {
        chart.panelOverlap = input.searchedCaption;
        chart.colours.push_back({input.currentAtomicNumber, kColourCurrentElement});
    }
    chart.panelOverlap2 = texts.labelOver + QStringLiteral(" (+- ") + r.toleranceText + QStringLiteral(" eV)");
    chart.withAllLines = input.allLines;

    std::optional<double> target;
    if (!input.selectedLineEnergyText.trimmed().isEmpty())
        target = NumberFromText(input.selectedLineEnergyText);
    const double e0 = target.value_or(static_cast<double>(input.selectedLineEnergy));
    // The bound is inclusive: the allowance keeps a line exactly at the tolerance in the
    // list despite the binary representation of the decimal energies.
    const double bound = 0.001 * static_cast<double>(*tolerance) + 1e-6;

    try {
        const std::shared_ptr<const ElementTable> table = tableCache().get(input.tableFolder, query);
        Search search(input, r, *table, e0, bound);
        search.run(input.allLines ? table->allLines : table->mainLines);
    } catch (const dbase::DbfError& e) {
        r.dataError = true;
        r.errorDetail = QString::fromUtf8(e.what());
    } catch (const BadValue& e) {
        r.dataError = true;
        r.errorDetail = e.detail;
    }
    query.close();
    return r;
}

SearchResult RunOverlapSearch(const SearchInput& input)
{
    dbase::Query query;
    return RunOverlapSearch(input, query);
}

}  // namespace orvane::overlap
