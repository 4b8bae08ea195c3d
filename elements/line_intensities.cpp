// Line intensities of the current element: loader, window content and placement.
#include "elements/line_intensities.h"

#include "platform/dbase.h"

#include <cmath>
#include <exception>
#include <type_traits>

namespace orvane::elements {

// Reads one element's relative intensities and yields from a table as texts and turns them into
// what the line intensities window shows. kLineSlots is the common key: it ties a field name to
// its slot and captions, and the loader, the view builder and the static captions all walk it.
// LoadLineIntensities lets ReadAtomicRecord fetch the whole record and only then writes it into
// the caller's arrays, which BuildLineIntensitiesView reads. A failed read becomes a
// DataErrorAction for the window to carry out. The placement functions only compute positions.
const std::array<LineSlot, 26> kLineSlots = {{
    {1, "K_ALPHA1", "Ka1", "Label1", "Ka1"},
    {2, "K_ALPHA2", "Ka2", "Label2", "Ka2"},
    {3, "K_BETA1", "Kß1", "Label3", "Kß1"},
    {4, "K_BETA2", "Kß2", "Label4", "Kß2"},
    {5, "K_BETA3", "Kß3", "Label5", "Kß3"},
    {7, "L_ALPHA1", "La1", "Label6", "La1"},
    {8, "L_ALPHA2", "La2", "Label7", "La2"},
    {9, "L_BETA2_15", "Lß2/15", "Label8", "Lß2/15"},
    {10, "L_L", "Ll", "Label9", "Ll"},
    {11, "L_BETA6", "Lß6", "Label10", "Lß6"},
    {12, "L_BETA1", "Lß1", "Label11", "Lß1"},
    {13, "L_GAMMA1", "Lg1", "Label12", "Lg1"},
    {14, "L_ETA", "Leta", "Label13", "L eta"},
    {15, "L_BETA3", "Lß3", "Label14", "Lß3"},
    {16, "L_BETA4", "Lß4", "Label15", "Lß4"},
    {17, "L_GAMMA2", "Lg2", "Label16", "Lg2"},
    {18, "L_GAMMA3", "Lg3", "Label17", "Lg3"},
    {20, "M_ALPHA1_2", "Ma1/2", "Label18", "Ma1/2"},
    {21, "M_Z", "Mz1", "Label19", "Mz1"},
    {22, "M_BETA", "Mß", "Label20", "Mß"},
    {23, "M_GAMMA", "Mg", "Label22", "Mg"},
    {24, "M_N4_M2", "M(N4-M2)", "Label21", "M(N4-M2)"},
    {25, "M_N3_M1", "M(N3-M1)", "Label23", "M(N3-M1)"},
    {26, "M_Z2", "Mz2", "Label1N", "Mz2"},
    {27, "M_O4_M3", "M(O4-M3)", "Label2N", "M(O4-M3)"},
    {28, "M_N1_M3", "M(N1-M3)", "Label3N", "M(N1-M3)"},
}};

const LineSlot* LineSlotOfField(const QString& field)
{
    // The match is exact and case-sensitive. The result points into the static table, so it needs
    // no release and stays valid.
    for (const LineSlot& s : kLineSlots)
        if (field == QLatin1StringView(s.field))
            return &s;
    return nullptr;
}

FieldTexts ReadAtomicRecord(orvane::dbase::Query& query, const QString& tableFolder,
                            const QString& selectText, const QStringList& fields)
{
    // The whole record is read before anyone uses it, so a failure half-way (a field the
    // table lacks) changes nothing on screen or in the state.
    try {
        query.setFolder(tableFolder);
        query.clearSql();
        query.addSql(selectText);
        query.open();
        FieldTexts record;
        for (const QString& f : fields)
            record.insert(f, query.fieldText(f));
        query.close();
        return record;
    } catch (...) {
        // The close comes before the rethrow because LoadLineIntensities does not close the query
        // in its handler. The bare throw passes on the original exception with its type.
        query.close();
        throw;
    }
}

QString ElementSelectText(const QString& atomicNumberText)
{
    // The number is appended without quotes, so "26" ends the text with " where ATOMIC_NR = 26".
    // The leading space keeps the condition apart from the table name.
    return QStringLiteral("select * from EdxData1.DBF") + QStringLiteral(" where ATOMIC_NR = ")
           + atomicNumberText;
}

QString IntensitySelectText(const QString& atomicNumberText)
{
    return QStringLiteral("select * from EdxData2.DBF") + QStringLiteral(" where ATOMIC_NR = ")
           + atomicNumberText;
}

namespace {

// Pairs a column with its place in the yield array, so columns can be read in a different order
// from the one they are stored in.
struct YieldField {
    const char* field;
    int index;  // in YieldTexts
};

// Reading order of the loader; the yields sit between the line series.
const char* const kKFields[] = {"K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3"};
// These lists decide which columns are fetched, while kLineSlots decides which are stored. A line
// named only in kLineSlots would give an empty text without an error, so both must change
// together.
const char* const kLFields[] = {"L_ALPHA1", "L_ALPHA2", "L_BETA2_15", "L_L", "L_BETA6",
                                "L_BETA1", "L_GAMMA1", "L_ETA", "L_BETA3", "L_BETA4",
                                "L_GAMMA2", "L_GAMMA3"};
const char* const kMFields[] = {"M_ALPHA1_2", "M_Z", "M_BETA", "M_GAMMA", "M_N4_M2",
                                "M_N3_M1", "M_Z2", "M_O4_M3", "M_N1_M3"};
const YieldField kYieldK[] = {{"OMEGA_K", 4}};
// The indexes run against the subshell numbers: L3 is at 5, L2 at 6 and L1 at 7.
const YieldField kYieldL[] = {{"OMEGA_L3", 5}, {"OMEGA_L2", 6}, {"OMEGA_L1", 7},
                              {"COSTER_F13", 0}, {"COSTER_F12", 1}, {"COSTER_F23", 2}};
const YieldField kYieldM[] = {{"OMEGA_M", 8}};

template <typename T>
void appendFields(QStringList& out, const T& list)
{
    for (const auto& f : list) {
        // decltype(f) is a reference to const, so it must be decayed before the comparison.
        // Otherwise a YieldField would reach the other branch, which cannot convert it.
        if constexpr (std::is_same_v<std::decay_t<decltype(f)>, YieldField>)
            out << QString::fromLatin1(f.field);
        else
            out << QString::fromLatin1(f);
    }
}

}  // namespace

QStringList IntensityRecordFields()
{
    // The result has 34 names: 5 K, 12 L and 9 M lines, with 1, 6 and 1 yield fields after their
    // series.
    QStringList fields;
    appendFields(fields, kKFields);
    appendFields(fields, kYieldK);
    appendFields(fields, kLFields);
    appendFields(fields, kYieldL);
    appendFields(fields, kMFields);
    appendFields(fields, kYieldM);
    return fields;
}

DataErrorAction DecideDataError(const QString& message, bool externalControlMode)
{
    DataErrorAction a;
    a.message = message;
    // A host-driven session gets no message, but the watchdog is armed in either case.
    a.showMessage = !externalControlMode;
    a.armWatchdog = true;
    a.watchdogTag = 2;
    return a;
}

void ApplyIntensityRecord(const FieldTexts& record, LineTableArray& lineTable,
                          YieldTextArray& yieldTexts)
{
    // Each of the 26 slots is overwritten, and a name absent from the record gives an empty text,
    // so no intensity of the previous element remains. EnergyText is left alone.
    for (const LineSlot& s : kLineSlots)
        lineTable[s.slot].IntensityText = record.value(QString::fromLatin1(s.field));
    for (const YieldField& y : kYieldK)
        yieldTexts[y.index] = record.value(QString::fromLatin1(y.field));
    for (const YieldField& y : kYieldL)
        yieldTexts[y.index] = record.value(QString::fromLatin1(y.field));
    for (const YieldField& y : kYieldM)
        yieldTexts[y.index] = record.value(QString::fromLatin1(y.field));
}

std::optional<DataErrorAction> LoadLineIntensities(orvane::dbase::Query& query,
                                                   const QString& tableFolder,
                                                   const QString& elementNumberText,
                                                   bool externalControlMode,
                                                   LineTableArray& lineTable,
                                                   YieldTextArray& yieldTexts,
                                                   std::uint8_t& loaded)
{
    FieldTexts record;
    try {
        record = ReadAtomicRecord(query, tableFolder, IntensitySelectText(elementNumberText),
                                  IntensityRecordFields());
    } catch (const std::exception&) {
        return DecideDataError(kDataError3, externalControlMode);
    }
    ApplyIntensityRecord(record, lineTable, yieldTexts);
    // Set last, so the flag goes up only when the texts are in place.
    loaded = 1;
    return std::nullopt;
}

LineIntensitiesView BuildLineIntensitiesView(const LineTableArray& lineTable,
                                             const YieldTextArray& yieldTexts,
                                             const QString& elementSymbolCaption,
                                             const QString& atNumberCaption,
                                             int languageGerman)
{
    LineIntensitiesView v;
    v.caption = languageGerman != 0 ? QStringLiteral("Orvane (relative Linienhöhen)")
                                    : QStringLiteral("Orvane (relative line hights)");
    // A line the element lacks still gets its label, with an empty text. The list therefore has
    // the same 40 entries for every element (26 lines, 12 yields and factors, 2 captions), and
    // applying it clears old values.
    for (const LineSlot& s : kLineSlots)
        v.labels.append({QString::fromLatin1(s.field), lineTable[s.slot].IntensityText});
    v.labels.append({QStringLiteral("COSTER_F13"), yieldTexts[0]});
    v.labels.append({QStringLiteral("COSTER_F12"), yieldTexts[1]});
    v.labels.append({QStringLiteral("COSTER_F23"), yieldTexts[2]});
    // Index 3 is skipped because no column fills it.
    v.labels.append({QStringLiteral("OMEGA_K"), yieldTexts[4]});
    v.labels.append({QStringLiteral("OMEGA_L3"), yieldTexts[5]});
    v.labels.append({QStringLiteral("OMEGA_L2"), yieldTexts[6]});
    v.labels.append({QStringLiteral("OMEGA_L1"), yieldTexts[7]});
    // The table holds one M-shell yield; the window shows it as w-M5 and keeps the four
    // other M subshell values empty.
    v.labels.append({QStringLiteral("OMEGA_M5"), yieldTexts[8]});
    v.labels.append({QStringLiteral("OMEGA_M4"), QString()});
    v.labels.append({QStringLiteral("OMEGA_M3"), QString()});
    v.labels.append({QStringLiteral("OMEGA_M2"), QString()});
    v.labels.append({QStringLiteral("OMEGA_M1"), QString()});
    v.labels.append({QStringLiteral("ElementSymbol"), elementSymbolCaption});
    v.labels.append({QStringLiteral("AtNumber"), atNumberCaption});
    return v;
}

QList<ControlText> LineIntensitiesStaticCaptions()
{
    QList<ControlText> c;
    // The captions are UTF-8: "ß" takes two bytes, which fromLatin1 would turn into two wrong
    // characters.
    for (const LineSlot& s : kLineSlots)
        c.append({QString::fromLatin1(s.field), QString::fromUtf8(s.intensityCaption)});
    // These 12 names must match the labels that BuildLineIntensitiesView appends. ElementSymbol
    // and AtNumber get no static caption.
    const char* const yields[][2] = {
        {"COSTER_F13", "f13"}, {"COSTER_F12", "f12"}, {"COSTER_F23", "f23"},
        {"OMEGA_K", "w-K"},    {"OMEGA_L3", "w-L3"},  {"OMEGA_L2", "w-L2"},
        {"OMEGA_L1", "w-L1"},  {"OMEGA_M5", "w-M5"},  {"OMEGA_M4", "w-M4"},
        {"OMEGA_M3", "w-M3"},  {"OMEGA_M2", "w-M2"},  {"OMEGA_M1", "w-M1"},
    };
    for (const auto& y : yields)
        c.append({QString::fromLatin1(y[0]), QString::fromLatin1(y[1])});
    return c;
}

std::optional<QPoint> LineIntensitiesDockPosition(bool elementWindowVisible, bool multiMonitor,
                                                  bool spectrumWindowVisible,
                                                  bool macWindowVisible,
                                                  const QPoint& elementWindowPos,
                                                  int elementWindowWidth, int dockingShift)
{
    if (!elementWindowVisible || multiMonitor || spectrumWindowVisible || macWindowVisible)
        return std::nullopt;
    // An element window at x 100 with width 400 and a shift of 5 puts this window at x 505.
    return QPoint(elementWindowPos.x() + elementWindowWidth + dockingShift,
                  elementWindowPos.y());
}

QPoint LineIntensitiesDefaultPosition(const QPoint& elementWindowPos, float screenScale)
{
    // The sum is truncated, not the product: x 100 at scale 1.25 gives 100 + 516.25 = 616.25, so
    // 616. A sum of -83.75 becomes -83, a step to the right.
    const double left = elementWindowPos.x() + 413.0 * double(screenScale);
    return QPoint(int(std::trunc(left)), elementWindowPos.y());
}

}  // namespace orvane::elements
