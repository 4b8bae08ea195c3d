// Element data window content and current-element state after a refresh: the generated
// tables for Fe, Y, Zr, Ce, Eu, Au, Th and U, xraylib as the reference for which text goes
// into which label and slot, and small tables written here for what the generated tables
// cannot show (density 0, a main line without intensity, text-order marking, failures).
#include "elements/element_view.h"

#include "app/text_helpers.h"
#include "platform/dbase.h"
#include "platform/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <xraylib.h>

#include <map>
#include <string>
#include <vector>

// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace orvane::elements;

namespace {

using Record = std::map<std::string, std::string>;

// Column order for the element table fixture: WriteTable uses a name's position here as its column
// index. dBase limits a field name to ten characters, which EL_DENSITY and M_ALPHA1_2 already
// fill.
const std::vector<std::string> kTable1Fields = {
    "ATOMIC_NR", "EL_SYMB", "EL_NAME_GE", "EL_NAME_EN", "EL_DENSITY", "AT_MASS",
    "K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3",
    "L_ALPHA1", "L_ALPHA2", "L_BETA2_15", "L_L", "L_BETA6", "L_BETA1", "L_GAMMA1", "L_ETA",
    "L_BETA3", "L_BETA4", "L_GAMMA2", "L_GAMMA3",
    "M_ALPHA1_2", "M_Z", "M_BETA", "M_GAMMA", "M_N4_M2", "M_N3_M1", "M_Z2", "M_O4_M3", "M_N1_M3",
    "K_EC", "L1_EC", "L2_EC", "L3_EC", "M1_EC", "M2_EC", "M3_EC", "M4_EC", "M5_EC"};
// The line columns carry the same names as in kTable1Fields, but here they hold relative
// intensities instead of energies. A record meant for one table therefore must not be passed to
// the other: K_ALPHA1 is "6.404" in the first and "0.58357" in the second. The yields and Coster
// factors exist in this table alone.
const std::vector<std::string> kTable2Fields = {
    "ATOMIC_NR", "K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3",
    "L_ALPHA1", "L_ALPHA2", "L_BETA2_15", "L_L", "L_BETA6", "L_BETA1", "L_GAMMA1", "L_ETA",
    "L_BETA3", "L_BETA4", "L_GAMMA2", "L_GAMMA3",
    "M_ALPHA1_2", "M_Z", "M_BETA", "M_GAMMA", "M_N4_M2", "M_N3_M1", "M_Z2", "M_O4_M3", "M_N1_M3",
    "OMEGA_K", "OMEGA_L1", "OMEGA_L2", "OMEGA_L3", "OMEGA_M", "COSTER_F12", "COSTER_F13",
    "COSTER_F23"};

// Writes a dBase table with shapelib: ATOMIC_NR numeric, every other field text. Fields
// absent from a record are empty.
void WriteTable(const QString& path, const std::vector<std::string>& fields,
                const std::vector<Record>& records)
{
    // shapelib swaps the extension it is given for a lower-case .dbf, so the table is written
    // under a scratch name and renamed at the end to get the exact upper-case name on
    // case-sensitive file systems.
    const QString scratch = QFileInfo(path).absolutePath() + QStringLiteral("/scratch.dbf");
    QFile::remove(scratch);
    DBFHandle h = DBFCreate(QFile::encodeName(scratch).constData());
    // The ASSERT macros return from the enclosing function, which is why WriteTable returns void.
    // A failure ends this function but not its caller, so a test can run on after a table was not
    // written.
    ASSERT_NE(h, nullptr);
    for (const std::string& f : fields) {
        // Text fields are 7 characters wide and the two EL_NAME fields 20. "0.58357" fills the 7
        // exactly, so a fixture value with one more decimal would not fit.
        if (f == "ATOMIC_NR")
            ASSERT_GE(DBFAddField(h, f.c_str(), FTInteger, 3, 0), 0);
        else
            ASSERT_GE(DBFAddField(h, f.c_str(), FTString, f.rfind("EL_NAME", 0) == 0 ? 20 : 7, 0), 0);
    }
    // shapelib appends a record when the index equals the current record count, so rows have to be
    // written in ascending order from 0.
    for (size_t r = 0; r < records.size(); ++r) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const auto it = records[r].find(fields[c]);
            // A field missing from the record becomes an empty text, which is how the fixtures
            // express a line the element lacks. ATOMIC_NR has to be present in each record, since
            // std::stoi throws on an empty string.
            const std::string value = it == records[r].end() ? std::string() : it->second;
            if (fields[c] == "ATOMIC_NR")
                ASSERT_TRUE(DBFWriteIntegerAttribute(h, int(r), int(c), std::stoi(value)));
            else
                ASSERT_TRUE(DBFWriteStringAttribute(h, int(r), int(c), value.c_str()));
        }
    }
    DBFClose(h);
    // The handle is closed first so that the header and last record are on disk before the file
    // moves. The old target goes next, because QFile::rename refuses to overwrite an existing
    // file.
    QFile::remove(path);
    ASSERT_TRUE(QFile::rename(scratch, path));
}

// Iron as the generated tables hold it; the fixtures change single fields of it.
Record IronElement()
{
    // No M line is listed, so those columns are written empty. A test that needs M lines adds them
    // to its copy, as MainLineWithoutIntensityIsBlanked does with M_ALPHA1_2 and M_Z.
    return {{"ATOMIC_NR", "26"}, {"EL_SYMB", "Fe"}, {"EL_NAME_GE", "Eisen"},
            {"EL_NAME_EN", "Iron"}, {"EL_DENSITY", "7.874"}, {"AT_MASS", "55.85"},
            {"K_ALPHA1", "6.404"}, {"K_ALPHA2", "6.391"}, {"K_BETA1", "7.058"},
            {"L_ALPHA1", "0.705"}, {"L_ALPHA2", "0.704"}, {"L_L", "0.615"},
            {"K_EC", "7.112"}, {"L3_EC", "0.708"}};
}
Record IronIntensities()
{
    // L_ALPHA1 is above L_L both as a number and as a text, so unchanged intensities put the red
    // mark on La1. Tests that want another result overwrite single entries.
    return {{"ATOMIC_NR", "26"}, {"K_ALPHA1", "0.58357"}, {"K_ALPHA2", "0.29799"},
            {"L_ALPHA1", "0.80735"}, {"L_ALPHA2", "0.09062"}, {"L_L", "0.09553"},
            {"OMEGA_K", "0.3546"}};
}

// A private folder with both tables, deleted together with the object. Keep it in a named variable
// that lives through the Refresh call and through later checks on files in the folder, such as
// orvane.ctr.
class FixtureTables {
public:
    FixtureTables(const std::vector<Record>& elements, const std::vector<Record>& intensities,
                  const std::vector<std::string>& fields1 = kTable1Fields)
    {
        // EXPECT is used because the ASSERT macros contain a return statement that a constructor
        // does not accept.
        EXPECT_TRUE(dir_.isValid());
        WriteTable(path("EdxData1.DBF"), fields1, elements);
        WriteTable(path("EdxData2.DBF"), kTable2Fields, intensities);
    }
    QString folder() const { return dir_.path() + QLatin1Char('/'); }
    QString path(const char* name) const { return folder() + QLatin1String(name); }

private:
    QTemporaryDir dir_;
};

// Folder of the generated tables, set by a build definition that must be a string literal for the
// concatenation to compile. The closing slash matches FixtureTables::folder(), since both are
// passed on as tableFolder.
const QString kBinDir = QStringLiteral(ORVANE_BIN_DIR "/");

// One number text fills both atNumberCaption and currentAtomicNumber. They steer different parts
// of a refresh, so a test that needs them to differ changes one afterwards, as
// NEdgesGoIntoTheEdgeVectorEvenWhenHidden does.
RefreshRequest Request(const QString& folder, const QString& z, bool nTicked = false,
                       int german = 0, bool external = false)
{
    RefreshRequest r;
    r.tableFolder = folder;
    r.atNumberCaption = z;
    r.currentAtomicNumber = z;
    r.nTicked = nTicked;
    r.languageGerman = german;
    r.externalControlMode = external;
    return r;
}

struct Refreshed {
    RefreshOutcome out;
    ElementState state;
};

// The state comes in by value and RefreshElement changes that copy, so a caller can seed old
// values and still compare against them. The queries are new for each call, and both must be
// inactive afterwards. As the tests with failing queries also come through here, this checks that
// an error path closes its queries too.
Refreshed Refresh(const RefreshRequest& request, ElementState state = {})
{
    orvane::dbase::Query q1, q2;
    Refreshed r;
    r.out = RefreshElement(q1, q2, request, state);
    r.state = state;
    EXPECT_FALSE(q1.active());
    EXPECT_FALSE(q2.active());
    return r;
}

// The caption the view gives a control; "<none>" when the view does not set it.
QString Label(const ElementWindowView& v, const QString& control)
{
    for (const ControlText& l : v.labels)
        if (l.control == control)
            return l.text;
    return QStringLiteral("<none>");
}

// An uncoloured control gives nullopt, which equals neither Red nor Blue, so comparing the result
// with a colour also proves that the control was coloured.
std::optional<LabelColour> Colour(const ElementWindowView& v, const QString& control)
{
    for (const ControlColour& c : v.colours)
        if (c.control == control)
            return c.colour;
    return std::nullopt;
}

QStringList Strings(std::initializer_list<const char*> list)
{
    // The texts are decoded as UTF-8 because picker entries such as "Kß1" contain non-ASCII
    // characters.
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

double XrlLine(int z, int line)
{
    // xraylib gives energies in keV, the unit of the tables. The null pointer means that no error
    // object is wanted; a line without data then simply comes back as 0.
    return LineEnergy(z, line, nullptr);
}

}  // namespace

TEST(ElementView, IronFromTheGeneratedTables)
{
    const Refreshed r = Refresh(Request(kBinDir, QStringLiteral("26")));
    const ElementWindowView& v = r.out.view;
    ASSERT_FALSE(r.out.elementError);
    ASSERT_FALSE(r.out.intensityError);
    ASSERT_TRUE(v.recordShown);

    EXPECT_EQ(Label(v, "ElementSymbol"), "Fe");
    EXPECT_EQ(Label(v, "ElementName"), "Iron");
    EXPECT_EQ(v.mainFormElementLabel, "26  Fe");
    EXPECT_EQ(Label(v, "K_ALPHA1"), "6.404");
    EXPECT_EQ(Label(v, "K_BETA2"), "");
    EXPECT_EQ(Label(v, "K_EC"), "7.112");
    EXPECT_EQ(Label(v, "M5_EC"), "");
    // Below Z 40 the N values are neither shown nor touched.
    EXPECT_EQ(Label(v, "N1_EC"), "<none>");
    EXPECT_FALSE(v.checkBoxNVisible);
    EXPECT_FALSE(v.nPanelsVisible);

    // A picker offers just the lines that have an energy: Kß2 is empty for iron, so the list goes
    // from Kß1 to Kß3.
    EXPECT_EQ(v.comboBox1, Strings({"Ka1", "Ka2", "Kß1", "Kß3"}));
    EXPECT_EQ(v.comboBox2, Strings({"La1", "La2", "Ll", "Lß1", "Leta", "Lß3", "Lß4"}));
    EXPECT_TRUE(v.comboBox3.isEmpty());

    // La1 is iron's strongest L line; without M lines Ma1/2 keeps the red mark.
    EXPECT_EQ(Colour(v, "L_ALPHA1"), LabelColour::Red);
    EXPECT_EQ(Colour(v, "L_L"), LabelColour::Blue);
    EXPECT_EQ(Colour(v, "M_ALPHA1_2"), LabelColour::Red);
    EXPECT_EQ(Colour(v, "M_Z"), LabelColour::Blue);
    EXPECT_EQ(Colour(v, "M_BETA"), LabelColour::Blue);
    EXPECT_TRUE(v.blankedLabels.isEmpty());

    const ElementState& s = r.state;
    EXPECT_EQ(s.ElementNumberText, "26");
    EXPECT_FLOAT_EQ(s.ElementDensity, 7.874f);
    // These slots belong to no line and stay empty. They separate the groups: the tests here find
    // K lines from slot 1, L lines from slot 7 and M lines from slot 20 on.
    for (int slot : {0, 6, 19}) {
        EXPECT_TRUE(s.LineTable[slot].EnergyText.isEmpty()) << slot;
        EXPECT_TRUE(s.LineTable[slot].IntensityText.isEmpty()) << slot;
    }
    EXPECT_EQ(s.LineTable[1].EnergyText, "6.404");
    EXPECT_EQ(s.LineTable[1].IntensityText, "0.58357");
    for (int i = 9; i <= 15; ++i)
        EXPECT_EQ(s.EdgeEnergyTexts[i], "0") << i;
    EXPECT_EQ(s.LineIntensitiesLoaded, 1);
    EXPECT_EQ(s.YieldTexts[4], "0.3546");
}

TEST(ElementView, ElementNameFollowsTheLanguage)
{
    EXPECT_EQ(Label(Refresh(Request(kBinDir, "26", false, 1)).out.view, "ElementName"), "Eisen");
    EXPECT_EQ(Label(Refresh(Request(kBinDir, "92", false, 1)).out.view, "ElementName"), "Uran");
    EXPECT_EQ(Label(Refresh(Request(kBinDir, "92", false, 0)).out.view, "ElementName"),
              "Uranium");
}

// Which table field lands in which label and slot, checked against xraylib's energies of
// the transitions the lines stand for (the generated tables keep 3 decimals).
TEST(ElementView, GoldLinesAndEdgesLandInTheirSlots)
{
    const Refreshed r = Refresh(Request(kBinDir, QStringLiteral("79")));
    const int z = 79;
    // Each row ties one table field to its label, its LineTable slot and the xraylib transition.
    // K_BETA2, L_BETA2_15, M_ALPHA1_2 and M_O4_M3 have no row, so slots 4, 9, 20 and 27 are not
    // compared with xraylib here.
    struct Case { const char* label; int slot; int line; };
    const Case cases[] = {
        {"K_ALPHA1", 1, KL3_LINE},  {"K_ALPHA2", 2, KL2_LINE},  {"K_BETA1", 3, KM3_LINE},
        {"K_BETA3", 5, KM2_LINE},   {"L_ALPHA1", 7, L3M5_LINE}, {"L_ALPHA2", 8, L3M4_LINE},
        {"L_L", 10, L3M1_LINE},     {"L_BETA6", 11, L3N1_LINE}, {"L_BETA1", 12, L2M4_LINE},
        {"L_GAMMA1", 13, L2N4_LINE}, {"L_ETA", 14, L2M1_LINE},  {"L_BETA3", 15, L1M3_LINE},
        {"L_BETA4", 16, L1M2_LINE}, {"L_GAMMA2", 17, L1N2_LINE}, {"L_GAMMA3", 18, L1N3_LINE},
        {"M_Z", 21, M5N3_LINE},     {"M_BETA", 22, M4N6_LINE},  {"M_GAMMA", 23, M3N5_LINE},
        {"M_N4_M2", 24, M2N4_LINE}, {"M_N3_M1", 25, M1N3_LINE}, {"M_Z2", 26, M4N2_LINE},
        {"M_N1_M3", 28, M3N1_LINE},
    };
    // Three decimals mean a rounding error of up to 0.0005 keV, and 0.0006 leaves a little room
    // for floating point. Label and slot are checked separately because one could be right while
    // the other is wrong; a label that was not set reads as 0 and fails.
    for (const Case& c : cases) {
        const double expected = XrlLine(z, c.line);
        EXPECT_NEAR(Label(r.out.view, c.label).toDouble(), expected, 0.0006) << c.label;
        EXPECT_NEAR(r.state.LineTable[c.slot].EnergyText.toDouble(), expected, 0.0006) << c.label;
    }
    // Within a shell the edge vector runs from the outermost subshell inwards: L3, L2, L1 take 1
    // to 3 and M5 to M1 take 4 to 8. Code that indexes by subshell number would pick the wrong
    // edge.
    struct EdgeCase { const char* label; int index; int shell; };
    const EdgeCase edges[] = {
        {"K_EC", 0, K_SHELL},   {"L3_EC", 1, L3_SHELL}, {"L2_EC", 2, L2_SHELL},
        {"L1_EC", 3, L1_SHELL}, {"M5_EC", 4, M5_SHELL}, {"M4_EC", 5, M4_SHELL},
        {"M3_EC", 6, M3_SHELL}, {"M2_EC", 7, M2_SHELL}, {"M1_EC", 8, M1_SHELL},
    };
    for (const EdgeCase& e : edges) {
        const double expected = EdgeEnergy(z, e.shell, nullptr);
        EXPECT_NEAR(Label(r.out.view, e.label).toDouble(), expected, 0.0006) << e.label;
        EXPECT_NEAR(r.state.EdgeEnergyTexts[e.index].toDouble(), expected, 0.0006) << e.label;
    }
    // All nine M lines exist for gold: the M picker shows its own order.
    EXPECT_EQ(r.out.view.comboBox3, Strings({"Ma1/2", "Mz1", "Mz2", "Mß", "M(O4-M3)", "M(N1-M3)",
                                             "M(N4-M2)", "Mg", "M(N3-M1)"}));
    EXPECT_FLOAT_EQ(r.state.ElementDensity, 19.32f);
}

// The N switch and the built-in N-shell tables, by atomic number.
TEST(ElementView, NShellDisplayByAtomicNumber)
{
    const QStringList kLines = Strings({"Ka1", "Ka2", "Kß1", "Kß2", "Kß3"});
    struct Case {
        const char* z;
        bool ticked;
        bool checkBoxVisible;
        bool panelsVisible;
        QStringList picker1;
        QStringList nEdgeLabels;  // N1_EC ... N7_EC; empty list: not set
        QStringList nLineLabels;  // LabelN4, LabelN3, LabelN2, LabelN1; empty list: not set
    };
    // The rows sit on both sides of the limits. At Z 39 the tick has no effect, and from 40 on the
    // check box appears, but the panels need the tick as well. With the panels shown, the first
    // picker changes from K lines to the N lines that have an energy, so ticked zirconium, which
    // has N edges but no N lines, leaves it empty.
    const Case cases[] = {
        {"39", true, false, false, kLines, {}, {}},
        {"40", false, true, false, kLines, {}, {}},
        {"40", true, true, true, {},
         Strings({"0.062", "0.029", "0.029", "0.003", "", "", ""}), Strings({"", "", "", ""})},
        {"58", true, true, true, Strings({"N4-N6"}),
         Strings({"0.29", "0.224", "0.208", "0.111", "0.111", "0.001", ""}),
         Strings({"0.11", "", "", ""})},
        {"63", true, true, true, Strings({"N4-N6"}),
         Strings({"0.36", "0.284", "0.257", "0.134", "0.134", "0.0015", "0.0001"}),
         Strings({"0.132", "", "", ""})},
        {"90", true, true, true, Strings({"N4-N6", "N5-N6", "N6-O5", "N6-O4"}),
         Strings({"1.33", "1.168", "0.968", "0.714", "0.677", "0.344", "0.335"}),
         Strings({"0.369", "0.341", "0.257", "0.248"})},
        {"92", false, true, false, kLines, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Z ") + c.z + (c.ticked ? " ticked" : ""));
        const Refreshed r = Refresh(Request(kBinDir, QString::fromLatin1(c.z), c.ticked));
        const ElementWindowView& v = r.out.view;
        EXPECT_EQ(v.checkBoxNVisible, c.checkBoxVisible);
        EXPECT_EQ(v.nPanelsVisible, c.panelsVisible);
        EXPECT_EQ(v.kevLabel, c.panelsVisible ? KevLabelPlace::BelowPanelN2
                                              : KevLabelPlace::BelowPanelN1);
        EXPECT_EQ(v.comboBox1, c.picker1);
        for (int k = 1; k <= 7; ++k) {
            const QString expected = c.nEdgeLabels.isEmpty() ? QStringLiteral("<none>")
                                                             : c.nEdgeLabels[k - 1];
            EXPECT_EQ(Label(v, QStringLiteral("N%1_EC").arg(k)), expected) << "N" << k;
        }
        // The controls run from 4 down to 1 to match the order of the picker entries: for thorium
        // LabelN4 holds 0.369 for N4-N6 and LabelN1 holds 0.248 for N6-O4.
        const char* nLineControls[] = {"LabelN4", "LabelN3", "LabelN2", "LabelN1"};
        for (int i = 0; i < 4; ++i) {
            const QString expected = c.nLineLabels.isEmpty() ? QStringLiteral("<none>")
                                                             : c.nLineLabels[i];
            EXPECT_EQ(Label(v, nLineControls[i]), expected) << nLineControls[i];
        }
    }
}

// The edge vector holds the N edges whether or not they are shown; 0 stays "0" there.
TEST(ElementView, NEdgesGoIntoTheEdgeVectorEvenWhenHidden)
{
    const ElementState s40 = Refresh(Request(kBinDir, "40", false)).state;
    // Index 9 is N7 and index 15 is N1, the reverse of the label numbering. Zirconium's N1 edge of
    // 0.062 therefore comes last, and its missing N5 to N7 edges open the list as "0", where the
    // labels would show an empty text.
    const QStringList expected40 = Strings({"0", "0", "0", "0.003", "0.029", "0.029", "0.062"});
    for (int i = 9; i <= 15; ++i)
        EXPECT_EQ(s40.EdgeEnergyTexts[i], expected40[i - 9]) << i;

    const ElementState s39 = Refresh(Request(kBinDir, "39", true)).state;
    for (int i = 9; i <= 15; ++i)
        EXPECT_EQ(s39.EdgeEnergyTexts[i], "0") << i;

    // The N rows follow CurrentAtomicNumber, the record the AtNumber caption.
    RefreshRequest mixed = Request(kBinDir, "26");
    mixed.currentAtomicNumber = QStringLiteral("90");
    const ElementState s = Refresh(mixed).state;
    EXPECT_EQ(s.LineTable[1].EnergyText, "6.404");
    EXPECT_EQ(s.EdgeEnergyTexts[15], "1.33");
}

TEST(ElementView, NTextsUseTheProgramDecimalSeparator)
{
    SetDecimalSeparator(',');
    const Refreshed r = Refresh(Request(kBinDir, "90", true));
    // The separator is program-wide and outlives this test, so it is put back right after the
    // refresh. Otherwise later tests that expect a point, such as "0.29", would depend on the
    // order in which the tests run.
    SetDecimalSeparator('.');
    EXPECT_EQ(Label(r.out.view, "N1_EC"), "1,33");
    EXPECT_EQ(Label(r.out.view, "LabelN1"), "0,248");
    EXPECT_EQ(r.state.EdgeEnergyTexts[9], "0,335");
}

// The strongest L and M line is marked red, from the intensities of the generated tables.
TEST(ElementView, StrongestLineMarking)
{
    struct Case { const char* z; const char* redM; };
    const Case cases[] = {
        {"39", "M_Z"},         // no Ma1/2 and no Mß: Mz1 is the strongest M line
        {"58", "M_BETA"},      // cerium: Mß above Ma1/2
        {"79", "M_ALPHA1_2"},  // gold: Ma1/2 strongest
        {"92", "M_ALPHA1_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        // The view is copied because the Refreshed result is a temporary that is gone after this
        // statement. Binding a reference through a function result is avoided in the tests that
        // keep the whole Refreshed object.
        const ElementWindowView v = Refresh(Request(kBinDir, c.z)).out.view;
        // One of the three M candidates is red and the other two must be explicitly blue, so a
        // mark left over from the previous element would be overwritten. For the L lines the
        // candidates are La1 and Ll.
        for (const char* m : {"M_ALPHA1_2", "M_Z", "M_BETA"})
            EXPECT_EQ(Colour(v, m), QLatin1String(m) == QLatin1String(c.redM) ? LabelColour::Red
                                                                            : LabelColour::Blue)
                << m;
        EXPECT_EQ(Colour(v, "L_ALPHA1"), LabelColour::Red);
        EXPECT_EQ(Colour(v, "L_L"), LabelColour::Blue);
    }
}

// Intensities compare as texts: "9" is above "100", so Ll gets the mark.
TEST(ElementView, MarkingComparesTextsInTextOrder)
{
    // The values are chosen so that a numeric comparison would give the opposite result: La1 and
    // Ma1/2 both hold 100, the largest number in their group, yet neither gets the red mark.
    // Converting the texts to numbers in the refresh would make this test fail.
    Record i = IronIntensities();
    i["L_L"] = "9";
    i["L_ALPHA1"] = "100";
    i["M_ALPHA1_2"] = "100";
    i["M_Z"] = "20";
    i["M_BETA"] = "3";
    FixtureTables t({IronElement()}, {i});
    const ElementWindowView v = Refresh(Request(t.folder(), "26")).out.view;
    EXPECT_EQ(Colour(v, "L_L"), LabelColour::Red);
    EXPECT_EQ(Colour(v, "L_ALPHA1"), LabelColour::Blue);
    // "3" is above "20" and "100", but Mz1 ("20") is not above Mß: Mß wins.
    EXPECT_EQ(Colour(v, "M_BETA"), LabelColour::Red);
    EXPECT_EQ(Colour(v, "M_Z"), LabelColour::Blue);
    EXPECT_EQ(Colour(v, "M_ALPHA1_2"), LabelColour::Blue);
}

// A main line that has an energy but no intensity is hidden and counts as absent, while
// the pickers keep offering it.
TEST(ElementView, MainLineWithoutIntensityIsBlanked)
{
    // An empty intensity and the text "0" are to be treated alike, so the same checks run for
    // both.
    for (const char* missing : {"", "0"}) {
        SCOPED_TRACE(std::string("intensity '") + missing + "'");
        Record e = IronElement();
        e["M_ALPHA1_2"] = "0.6";
        e["M_Z"] = "0.5";
        // La2 keeps its own intensity of 0.09062 and is still blanked below, because it goes with
        // La1. Ll and Mz1 have intensities and stay.
        Record i = IronIntensities();
        i["L_ALPHA1"] = missing;
        i["M_ALPHA1_2"] = missing;
        i["M_Z"] = "1";
        FixtureTables t({e}, {i});
        const Refreshed r = Refresh(Request(t.folder(), "26"));
        const ElementWindowView& v = r.out.view;
        EXPECT_EQ(Label(v, "L_ALPHA1"), "");
        EXPECT_EQ(Label(v, "L_ALPHA2"), "");
        EXPECT_EQ(Label(v, "M_ALPHA1_2"), "");
        EXPECT_EQ(Label(v, "L_L"), "0.615");
        EXPECT_EQ(v.blankedLabels, Strings({"L_ALPHA1", "L_ALPHA2", "M_ALPHA1_2"}));
        // In the state a blanked line gets the energy text "0", whereas its label becomes empty.
        // Slots 7, 8 and 20 are La1, La2 and Ma1/2; slot 21, Mz1, keeps its 0.5.
        EXPECT_EQ(r.state.LineTable[7].EnergyText, "0");
        EXPECT_EQ(r.state.LineTable[8].EnergyText, "0");
        EXPECT_EQ(r.state.LineTable[20].EnergyText, "0");
        EXPECT_EQ(r.state.LineTable[21].EnergyText, "0.5");
        EXPECT_EQ(v.comboBox2, Strings({"La1", "La2", "Ll"}));
        EXPECT_EQ(v.comboBox3, Strings({"Ma1/2", "Mz1"}));
    }
}

TEST(ElementView, DensityZeroOrMissingBecomesTen)
{
    struct Case { const char* text; float expected; };
    // A zero or empty density is replaced by 10. A comma is accepted although the program
    // separator is a point here, so "7,87" and "7.87" both give 7.87.
    const Case cases[] = {{"0", 10.0f}, {"", 10.0f}, {"7.87", 7.87f}, {"7,87", 7.87f}};
    for (const Case& c : cases) {
        Record e = IronElement();
        e["EL_DENSITY"] = c.text;
        FixtureTables t({e}, {IronIntensities()});
        EXPECT_FLOAT_EQ(Refresh(Request(t.folder(), "26")).state.ElementDensity, c.expected)
            << "'" << c.text << "'";
    }
}

TEST(ElementView, MissingRecordGivesEmptyTexts)
{
    FixtureTables t({IronElement()}, {IronIntensities()});
    ElementState before;
    // Old texts are planted to prove that a refresh without a matching record clears the slot
    // instead of leaving the previous element's values. Finding no record is not an error: both
    // queries succeed, and the density takes the same 10 as an empty field.
    before.LineTable[1] = {QStringLiteral("old"), QStringLiteral("old")};
    const Refreshed r = Refresh(Request(t.folder(), "27"), before);
    ASSERT_FALSE(r.out.elementError);
    ASSERT_FALSE(r.out.intensityError);
    EXPECT_EQ(Label(r.out.view, "ElementSymbol"), "");
    // The number comes from the caption and the symbol from the table, so without a record the
    // number and its two separating spaces remain.
    EXPECT_EQ(r.out.view.mainFormElementLabel, "27  ");
    EXPECT_TRUE(r.out.view.comboBox1.isEmpty());
    EXPECT_TRUE(r.state.LineTable[1].EnergyText.isEmpty());
    EXPECT_TRUE(r.state.LineTable[1].IntensityText.isEmpty());
    EXPECT_FLOAT_EQ(r.state.ElementDensity, 10.0f);
}

// A failed element query: the message (not while a host drives the program), the
// watchdog armed, the intensities still loaded, orvane.ctr still written, and nothing of
// the element half-written.
TEST(ElementView, FailedElementQuery)
{
    for (bool external : {false, true}) {
        SCOPED_TRACE(external ? "host control" : "user");
        // EdxData1 lacks the density field: the read fails after the symbol was read.
        std::vector<std::string> fields = kTable1Fields;
        // The change is made on a copy, as kTable1Fields is shared by the other tests. The record
        // still has its EL_DENSITY entry, but WriteTable walks the field list and so writes no
        // such column.
        std::erase(fields, "EL_DENSITY");
        Record e = IronElement();
        FixtureTables t({e}, {IronIntensities()}, fields);
        ElementState before;
        before.ElementDensity = 2.7f;
        before.LineTable[1].EnergyText = QStringLiteral("1.487");
        before.EdgeEnergyTexts[0] = QStringLiteral("1.559");
        // The host's file has no PSESet section yet, so the later reads prove that the refresh
        // added it. The block closes the file, and thereby flushes it, before the refresh opens
        // it.
        if (external) {  // the host's file of a plug-in start
            QFile ctr(t.path("orvane.ctr"));
            ASSERT_TRUE(ctr.open(QIODevice::WriteOnly));
            ctr.write("[Handles]\r\nStart=no\r\n");
        }

        const Refreshed r = Refresh(Request(t.folder(), "26", false, 0, external), before);
        ASSERT_TRUE(r.out.elementError);
        EXPECT_EQ(r.out.elementError->message, "*** Data Error #2b *** ");
        EXPECT_EQ(r.out.elementError->showMessage, !external);
        EXPECT_TRUE(r.out.elementError->armWatchdog);
        EXPECT_EQ(r.out.elementError->watchdogTag, 2);
        EXPECT_FALSE(r.out.intensityError);

        EXPECT_FALSE(r.out.view.recordShown);
        EXPECT_TRUE(r.out.view.labels.isEmpty());
        // After the failure the state is mixed: the number and the intensities belong to the
        // requested element, while density, line energies and edges are still those planted in
        // `before`.
        EXPECT_EQ(r.state.ElementNumberText, "26");
        EXPECT_FLOAT_EQ(r.state.ElementDensity, 2.7f);
        EXPECT_EQ(r.state.LineTable[1].EnergyText, "1.487");
        EXPECT_EQ(r.state.EdgeEnergyTexts[0], "1.559");
        EXPECT_EQ(r.state.LineTable[1].IntensityText, "0.58357");
        EXPECT_EQ(r.state.LineIntensitiesLoaded, 1);
        // The line marks need nothing but the intensities, so the five colours for La1, Ll, Ma1/2,
        // Mz1 and Mß are present although the view has no labels.
        EXPECT_EQ(r.out.view.colours.size(), 5);

        // Without a host the file is neither written nor created, and that does not count as a
        // failure.
        EXPECT_EQ(r.out.controlFileWritten, external);
        EXPECT_FALSE(r.out.controlFileFailed);
        EXPECT_EQ(QFile::exists(t.path("orvane.ctr")), external);
        if (external) {
            orvane::ini::IniFile ini(t.path("orvane.ctr"));
            EXPECT_EQ(ini.readString("PSESet", "New", ""), "yes");
            EXPECT_EQ(ini.readString("PSESet", "Element", ""), "26");
        }
    }
}

TEST(ElementView, MissingTablesGiveBothDataErrors)
{
    QTemporaryDir empty;
    const Refreshed r =
        Refresh(Request(empty.path() + QLatin1Char('/'), "26", false, 0, false));
    ASSERT_TRUE(r.out.elementError);
    ASSERT_TRUE(r.out.intensityError);
    EXPECT_EQ(r.out.intensityError->message, "*** Data Error #3 *** ");
    EXPECT_TRUE(r.out.elementError->showMessage);
    // With no intensity table the flag stays at 0, in contrast to FailedElementQuery, where the
    // second table can be read and the flag becomes 1.
    EXPECT_EQ(r.state.LineIntensitiesLoaded, 0);
    EXPECT_FALSE(QFile::exists(empty.filePath("orvane.ctr")));
}

// The atomic number text goes into the select text: a caption that is not a number is a
// failed query, not a crash or a wrong element.
TEST(ElementView, BadAtomicNumberTextIsADataError)
{
    // The generated tables are present, so the errors come from the text itself. "26; delete"
    // starts with a valid number and must still fail rather than be read as iron.
    for (const char* z : {"", "26; delete", "abc"}) {
        const Refreshed r = Refresh(Request(kBinDir, z));
        EXPECT_TRUE(r.out.elementError) << z;
        EXPECT_TRUE(r.out.intensityError) << z;
    }
}

TEST(ElementView, ControlFileKeepsTheHostsOtherEntries)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    {
        // The inner block destroys the QFile, which writes out its buffer and closes it before the
        // function under test opens the same file.
        QFile f(folder + "orvane.ctr");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Handles]\r\nStart=new\r\n[PSESet]\r\nNew=no\r\nElement=3\r\n");
    }
    ASSERT_TRUE(WriteElementToControlFile(folder, QStringLiteral("79")));
    orvane::ini::IniFile ini(folder + "orvane.ctr");
    EXPECT_EQ(ini.readString("Handles", "Start", ""), "new");
    EXPECT_EQ(ini.readString("PSESet", "New", ""), "yes");
    EXPECT_EQ(ini.readString("PSESet", "Element", ""), "79");

    EXPECT_FALSE(WriteElementToControlFile(folder + "missing/", QStringLiteral("79")));

    // A host that removed its file has ended the exchange: the file does not come back.
    ASSERT_TRUE(QFile::remove(folder + "orvane.ctr"));
    EXPECT_FALSE(WriteElementToControlFile(folder, QStringLiteral("26")));
    EXPECT_FALSE(QFile::exists(folder + "orvane.ctr"));
}

TEST(ElementView, WindowTextsInBothLanguages)
{
    struct Case { const char* control; const char* english; const char* german; };
    const Case hints[] = {
        {"CSpinButton1", "Increment/decrement atomic number", "Erhöhung/Verringerung der Ordnungszahl"},
        {"SpeedButtonTable", "Selection of element via periodic chart", "Elementauswahl über Periodensystem"},
        {"SpeedButtonInten", "Relative line heights", "Relative Linienhöhen"},
        {"SpeedButtonMAC", "Mass absorption coefficients", "Massenschächngskoeffizienten"},
        {"ComboBox2", "Searching for line Overlaps...", "Suche nach überlagerten Linien..."},
        {"CheckBoxLog", "logarithmic on/off", "logarithmisch an/aus"},
        {"CheckBoxLine", "FWHM off/on", "FWHM aus/an"},
        {"CheckBoxEc", "Ec on/off", "Ec an/aus"},
        {"CheckBoxComposer", "Specimen composer on/off", "Proben-Composer an/aus"},
        {"ButtonReset", "spectrum display reset", "Spektrum-Display Reset"},
        {"Panel", "Spectrum (settings)", "Spectrum (Einstellungen)"},
        {"SpeedButtonSpectrum", "Spectrum", "Spectrum"},
        {"CheckBoxN", "N-shells and lines", "N-Schalen und Energien"},
    };
    for (int german : {0, 1}) {
        const ElementWindowTexts x = BuildElementWindowTexts(german, false, "Spectrum");
        EXPECT_EQ(x.formCaption, german ? "Orvane (alle Linien)" : "Orvane (all lines)");
        // This has to be an ASSERT, because the next lines read captions[0] and would run past the
        // end of an empty list.
        ASSERT_EQ(x.captions.size(), 1);
        EXPECT_EQ(x.captions[0].control, "Label33");
        EXPECT_EQ(x.captions[0].text, german ? "Überlagerungen?" : "Overlaps?");
        for (const Case& c : hints) {
            QString found = "<none>";
            for (const ControlText& h : x.hints)
                if (h.control == QLatin1String(c.control))
                    found = h.text;
            EXPECT_EQ(found, QString::fromUtf8(german ? c.german : c.english)) << c.control;
        }
    }
    // The second argument is true here, unlike in the loop above, and these checks cover the
    // ComboBox1 hint under that setting. The value 2 has to select German just as 1 does, so the
    // flag must not be compared with 1.
    const auto pickerHint = [](int german) {
        for (const ControlText& h : BuildElementWindowTexts(german, true, "").hints)
            if (h.control == "ComboBox1")
                return h.text;
        return QString();
    };
    EXPECT_EQ(pickerHint(0), "Selection of a line energy for Masco (MAC-Display)...");
    EXPECT_EQ(pickerHint(2), "Auswahl einer Linienenergie für Masco (MAC-Display)...");
}

TEST(ElementView, StackedPositionsTruncate)
{
    // Only the gap is multiplied by the scale, not the top or the height: 100 + 50 + 4 * 1.3 =
    // 155.2 gives 155. Callers therefore pass a top and height that are already in screen pixels.
    EXPECT_EQ(StackBelow(100, 50, 4, 1.0f), 154);
    EXPECT_EQ(StackBelow(100, 50, 4, 1.3f), 155);   // 155.2
    EXPECT_EQ(StackBelow(100, 50, 5, 1.25f), 156);  // 156.25
}
