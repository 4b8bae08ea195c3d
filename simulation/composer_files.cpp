// The composer's state file orvane.cmp and its store of compositions composer.ini.
#include "simulation/composer_files.h"

#include "app/text_helpers.h"
#include "platform/ini.h"
#include "platform/system.h"
#include "simulation/simulation_state.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace orvane::composer {

namespace {

// Readers and writers below share these section names and switch words. The switches are compared
// with == against "yes", which is case-sensitive, so "Yes" or "1" in a file counts as off.
const QString kData = QStringLiteral("Data");
const QString kRoot = QStringLiteral("ROOT");
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

// Rows count from 1 in the files and from 0 in the arrays: rowKey('Z', 3) gives "Z3", which
// belongs to index 2.
QString rowKey(char letter, int row) { return QLatin1Char(letter) + QString::number(row); }
QString entrySection(int k) { return QStringLiteral("COMPOSED") + QString::number(k); }

// Several keys that belong together are written into the file in one step. Writing them
// one by one would leave a half-updated file behind when a write fails in the middle:
// "NrComposed" pointing at an entry that was never written reads back as the "delete all"
// entry. The keys are gathered first and the file is replaced once.
class IniBatch {
public:
    explicit IniBatch(const QString& target) : target_(target) {}

    // Groups the pairs by section in the order the sections are first used. Section names are
    // matched exactly, and a key given twice is kept as two pairs rather than replaced, so callers
    // pass each key once.
    void writeString(const QString& section, const QString& key, const QString& value)
    {
        for (auto& [name, values] : pending_)
            if (name == section) {
                values.append({key, value});
                return;
            }
        pending_.append({section, {{key, value}}});
    }
    void writeInteger(const QString& section, const QString& key, int value)
    {
        writeString(section, key, QString::number(value));
    }
    void writeFloat(const QString& section, const QString& key, double value)
    {
        writeString(section, key, ini::formatIniFloat(value));
    }

    // Nothing reaches the disk before this call. The gathered keys are not cleared, so a batch is
    // meant for a single commit.
    bool commit()
    {
        if (pending_.isEmpty())
            return true;  // nothing was written
        // Edited in memory and written once: no working copy is left anywhere when the
        // program is killed meanwhile.
        return ini::IniFile(target_).writeSections(pending_);
    }

private:
    QString target_;
    QList<std::pair<QString, QList<std::pair<QString, QString>>>> pending_;
};

// The highest k of the [COMPOSED<k>] sections in the file (k <= kMaxStoredCompositions).
int highestEntrySection(const QStringList& sections)
{
    static const QString prefix = QStringLiteral("COMPOSED");
    int highest = 0;
    for (const QString& s : sections) {
        // Case is ignored here, so a hand-edited [composed7] still counts as entry 7 and
        // AppendComposition will not reuse its number.
        if (!s.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString digits = s.mid(prefix.size());
        // toInt alone would also accept a sign or leading blanks, as in "COMPOSED+5", a name
        // entrySection never produces.
        if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(),
                                             [](QChar ch) { return ch.isDigit(); }))
            continue;
        bool ok = false;
        const int k = digits.toInt(&ok);
        // A number too large for int clears ok, and one above the limit is passed over:
        // COMPOSED5000 next to COMPOSED7 still gives 7.
        if (ok && k <= kMaxStoredCompositions)
            highest = std::max(highest, k);
    }
    return highest;
}

// The store read once, or nothing when it is larger than a store of ours can be.
std::optional<ini::IniSnapshot> readStore(const QString& path)
{
    // The size is looked at before anything is read. A missing file passes this check, which lets
    // AppendComposition start a new store.
    const QFileInfo info(path);
    if (info.exists() && info.size() > kMaxStoreBytes)
        return std::nullopt;
    return ini::IniSnapshot::fromFile(path, kMaxStoreBytes);
}

QString oversizedProblem(const QString& path)
{
    return QStringLiteral("%1: %2 bytes, more than a store of %3 compositions takes")
        .arg(QFileInfo(path).fileName())
        .arg(QFileInfo(path).size())
        .arg(kMaxStoredCompositions);
}

}  // namespace

QString StateFilePath(const QString& programDir) { return programDir + QLatin1String(kStateFileName); }
QString StoreFilePath(const QString& programDir) { return programDir + QLatin1String(kStoreFileName); }

std::optional<ComposerState> ReadComposerState(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    ini::IniFile ini(path);
    ComposerState s;
    s.compName = ini.readString(kData, QStringLiteral("CompName"), QString());
    // Read as text, not as an integer, to tell a missing count from a zero: a missing one ends the
    // reading here, while "0" goes on with no rows and still takes the switches, the texts and a
    // request.
    const QString count = ini.readString(kData, QStringLiteral("CompElements"), QString());
    if (count.isEmpty())
        return s;

    s.compositionGiven = true;
    // The clamp also keeps the index i - 1 below inside the arrays: "45" fills 30 rows, "-2" fills
    // none.
    s.rowCount = std::clamp(StrToIntRounded(count), 0, kMaxRows);
    for (int i = 1; i <= s.rowCount; ++i) {
        s.elementCells[i - 1] = ini.readString(kData, rowKey('Z', i), QString());
        s.concCells[i - 1] = ini.readString(kData, rowKey('C', i), QString());
    }
    s.atomPercent = ini.readString(kData, QStringLiteral("atom"), QString()) == kYes;
    // The default differs from "atom" above: without the key this switch is on, while a missing
    // "atom" is off.
    s.alwaysSymbols = ini.readString(kData, QStringLiteral("symb"), kYes) == kYes;
    // The two texts go into the spectrum window's edits: only numbers are taken.
    for (auto [key, text] : {std::pair{QStringLiteral("E0"), &s.e0Text},
                             std::pair{QStringLiteral("Tilt"), &s.tiltText}}) {
        *text = ini.readString(kData, key, QString());
        if (!text->isEmpty() && !IsNumberText(*text)) {
            s.problems << QStringLiteral("%1 \"%2\" in orvane.cmp is no number: not used")
                              .arg(key, text->left(40));
            // Cleared only after the message has quoted the text, of which at most 40 characters
            // go into the log.
            text->clear();
        }
    }

    if (ini.readString(kData, QStringLiteral("Simul"), QString()) == kYes) {
        // Taken once: the answer goes into the file before anything is carried out.
        s.simulationRequested = true;
        // A failed write only sets the flag and does not withdraw the request. "SimulOx" is left
        // in the file as it is, since WriteSimulationRequest sets it anew with each request.
        s.requestResetFailed = !ini.writeString(kData, QStringLiteral("Simul"), kNo);
        s.simulOxides = ini.readString(kData, QStringLiteral("SimulOx"), QString()) == kYes;
    }
    return s;
}

bool SaveComposerState(const QString& path, const ComposerState& state)
{
    // An empty grid leaves the composition saved earlier in place instead of replacing it with
    // zero rows.
    if (state.rowCount <= 0)
        return true;
    // The same n is written as the count and bounds the loop, so the two always agree. After a
    // save of 5 rows, one of 3 leaves the old Z4 and Z5 in the file, but ReadComposerState stops
    // at row 3 and never sees them.
    const int n = std::min(state.rowCount, kMaxRows);
    IniBatch b(path);
    b.writeString(kData, QStringLiteral("CompName"), state.compName);
    b.writeString(kData, QStringLiteral("CompElements"), QString::number(n));
    for (int i = 1; i <= n; ++i) {
        b.writeString(kData, rowKey('Z', i), state.elementCells[i - 1]);
        b.writeString(kData, rowKey('C', i), state.concCells[i - 1]);
    }
    b.writeString(kData, QStringLiteral("atom"), state.atomPercent ? kYes : kNo);
    b.writeString(kData, QStringLiteral("symb"), state.alwaysSymbols ? kYes : kNo);
    b.writeString(kData, QStringLiteral("E0"), state.e0Text);
    b.writeString(kData, QStringLiteral("Tilt"), state.tiltText);
    return b.commit();
}

bool WriteAlwaysSymbols(const QString& path, bool alwaysSymbols)
{
    return ini::IniFile(path).writeString(kData, QStringLiteral("symb"), alwaysSymbols ? kYes : kNo);
}

// The text is written unchecked; ReadComposerState is where one that is not a number gets dropped.
bool WriteBeamEnergyText(const QString& path, const QString& e0Text)
{
    return ini::IniFile(path).writeString(kData, QStringLiteral("E0"), e0Text);
}

bool WriteTiltText(const QString& path, const QString& tiltText)
{
    return ini::IniFile(path).writeString(kData, QStringLiteral("Tilt"), tiltText);
}

// Both keys go out in one batch, so that a reader cannot meet the new "Simul" together with the
// "SimulOx" of an earlier request.
bool WriteSimulationRequest(const QString& path, bool oxides)
{
    IniBatch b(path);
    b.writeString(kData, QStringLiteral("Simul"), kYes);
    b.writeString(kData, QStringLiteral("SimulOx"), oxides ? kYes : kNo);
    return b.commit();
}

StoredComposition CompositionFromSpecimen(const QString& name, bool atomUnits, int typedRows)
{
    StoredComposition c;
    c.name = name;
    c.atomUnits = atomUnits;
    // The smaller count wins: a record of 6 rows with 5 typed stores 5, which drops an added last
    // row. A negative count becomes 0.
    c.count = std::clamp(std::min(SpecimenElementCount, typedRows), 0, kMaxRows);
    for (int i = 0; i < c.count; ++i) {
        c.z[i] = SpecimenZ[i];
        c.fractions[i] = atomUnits ? SpecimenConcAlt[i] : SpecimenConc[i];
    }
    return c;
}

int AppendComposition(const QString& path, const StoredComposition& c)
{
    const std::optional<ini::IniSnapshot> reader = readStore(path);
    if (!reader)
        return 0;
    const int stored = reader->readInteger(kRoot, QStringLiteral("NrComposed"), 0);
    const int highest = highestEntrySection(reader->readSections());
    // With "NrComposed" 3 and sections up to COMPOSED5 the base is 5 and the new entry is 6. With
    // "NrComposed" 5000 and sections up to 7 the count is ignored and the entry is 8. A negative
    // count falls back to the highest section, or to 0 in an empty store.
    const int base = stored > kMaxStoredCompositions ? highest : std::max({stored, highest, 0});
    const int k = base + 1;
    if (k > kMaxStoredCompositions)
        return 0;

    const int n = std::clamp(c.count, 0, kMaxRows);
    const QString section = entrySection(k);
    IniBatch b(path);
    // Writing k, not the old count plus one, also brings a wrong count back in line with the
    // sections. All keys share one batch, so the count cannot point at an entry whose rows are
    // missing.
    b.writeInteger(kRoot, QStringLiteral("NrComposed"), k);
    b.writeString(section, QStringLiteral("ComposeName"), c.name);
    b.writeInteger(section, QStringLiteral("NrElements"), n);
    b.writeString(section, QStringLiteral("AtomUnits"), c.atomUnits ? kYes : kNo);
    for (int i = 1; i <= n; ++i) {
        b.writeInteger(section, rowKey('Z', i), c.z[i - 1]);
        b.writeFloat(section, rowKey('C', i), static_cast<double>(c.fractions[i - 1]));
    }
    return b.commit() ? k : 0;
}

CompositionList ListCompositions(const QString& path, int languageGerman)
{
    CompositionList list;
    list.fileExists = QFileInfo::exists(path);
    if (!list.fileExists)
        return list;
    const std::optional<ini::IniSnapshot> store = readStore(path);
    if (!store) {
        list.damaged = true;
        list.problem = oversizedProblem(path);
        return list;
    }
    const ini::IniSnapshot& ini = *store;
    const int stored = ini.readInteger(kRoot, QStringLiteral("NrComposed"), 0);
    if (stored <= 0)
        return list;
    list.replaceEntries = true;
    // "NrComposed" 900 with sections up to COMPOSED4 lists 4 names. A section missing in between
    // still takes its place as an empty name, because LoadComposition turns the list position
    // straight into a section number.
    const int last = std::min(stored, highestEntrySection(ini.readSections()));
    for (int k = 1; k <= last; ++k)
        list.entries << ini.readString(entrySection(k), QStringLiteral("ComposeName"), QString());
    // Stands one place behind the last name. With two compositions stored it has index 2, for
    // which LoadComposition finds no COMPOSED3 and answers NoElements.
    list.entries << (languageGerman != 0 ? QStringLiteral("--> alle löschen")
                                         : QStringLiteral("--> delete all"));
    return list;
}

LoadedComposition LoadComposition(const QString& path, int listIndex)
{
    LoadedComposition r;
    // The highest index let through is 999, which is section COMPOSED1000, the last one
    // AppendComposition can write.
    if (listIndex < 0 || listIndex >= kMaxStoredCompositions)
        return r;  // no such section: NoElements
    const std::optional<ini::IniSnapshot> store = readStore(path);
    if (!store) {
        r.status = LoadStatus::Damaged;
        r.problem = oversizedProblem(path);
        return r;
    }
    const ini::IniSnapshot& ini = *store;
    const QString section = entrySection(listIndex + 1);
    const int n = ini.readInteger(section, QStringLiteral("NrElements"), 0);
    if (n <= 0)
        return r;
    if (n > kMaxRows) {
        r.status = LoadStatus::Damaged;
        r.problem = QStringLiteral("%1: %2 elements (at most 30)").arg(section).arg(n);
        return r;
    }

    // Filled in place, so a Damaged return further down can leave the rows read so far in the
    // result. Callers must look at status before using any of it.
    StoredComposition& c = r.composition;
    c.name = ini.readString(section, QStringLiteral("ComposeName"), QString());
    c.count = n;
    c.atomUnits = ini.readString(section, QStringLiteral("AtomUnits"), kNo) == kYes;
    for (int i = 1; i <= n; ++i) {
        const int z = ini.readInteger(section, rowKey('Z', i), 0);
        // Only atomic numbers the composer itself accepts (hydrogen to americium) may reach
        // the specimen record: the simulation indexes its element tables with them.
        if (z < 1 || z > 95) {
            r.status = LoadStatus::Damaged;
            r.problem = QStringLiteral("%1: Z%2 is %3 (1..95)").arg(section).arg(i).arg(z);
            return r;
        }
        const double f = ini.readFloat(section, rowKey('C', i), 0.0);
        // Written as a negated range test so that NaN is caught too: both comparisons are false
        // for it, whereas f < 0.0 || f > 1.0 would let it through.
        if (!(f >= 0.0 && f <= 1.0)) {
            r.status = LoadStatus::Damaged;
            r.problem = QStringLiteral("%1: C%2 is %3 (0..1)").arg(section).arg(i).arg(f);
            return r;
        }
        c.z[i - 1] = z;
        c.fractions[i - 1] = static_cast<float>(f);
        r.elementCells[i - 1] = QString::number(z);
        // The text is made from the stored float, not from f, so the grid shows the value that
        // goes into the specimen record: 0.25 becomes "25.00".
        r.concCells[i - 1] =
            FloatToStrF(static_cast<double>(c.fractions[i - 1]) * 100.0, FloatFormat::Fixed, 5, 2);
    }
    // Set only once every row has passed its checks; until then the status is the default
    // NoElements.
    r.status = LoadStatus::Loaded;
    return r;
}

// Only the count is checked here. The atomic numbers are copied as they are, so the composition
// must come from a load that ended in Loaded. Rows after the last one keep their old values, and
// SpecimenConcAlt is not touched.
void ApplyToSpecimen(const StoredComposition& c)
{
    const int n = std::clamp(c.count, 0, kMaxRows);
    for (int i = 0; i < n; ++i) {
        SpecimenZ[i] = c.z[i];
        SpecimenConc[i] = c.fractions[i];
    }
    SpecimenElementCount = n;
}

bool DeleteCompositionStore(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows a symbolic link and reports false when its target is gone. The second test
    // catches such a dangling link, so that it is removed as well instead of being taken for a
    // missing file.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

}  // namespace orvane::composer
