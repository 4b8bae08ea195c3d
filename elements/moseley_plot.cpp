// The Moseley plot as data.
#include "elements/moseley_plot.h"

#include "elements/overlap_search.h"
#include "engine/n_shell_tables.h"
#include "platform/dbase.h"

#include <cmath>
#include <exception>

namespace orvane::moseley {

// Builds the plot by querying the table once per element, converting the field texts to numbers
// and appending each positive energy to the series of its line. The order of this array is what
// ties the parts together: entry i fills series i + 1, and the colours and the legend refer to
// those series numbers. The two N lines come from a built-in table and follow the table's series.
// An element that fails is recorded and skipped, and the error reaction is decided once after the
// loop.
const std::array<const char*, kTableSeriesCount> MoseleySeriesTable = {
    "K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3",
    "L_ALPHA1", "L_ALPHA2", "L_BETA2_15", "L_L", "L_BETA6", "L_BETA1", "L_GAMMA1",
    "L_ETA", "L_BETA3", "L_BETA4", "L_GAMMA2", "L_GAMMA3",
    "M_ALPHA1_2", "M_Z", "M_BETA", "M_N4_M2", "M_GAMMA", "M_N3_M1", "M_O4_M3", "M_N1_M3",
    "M_Z2",
};

int SeriesColour(int series)
{
    // The ranges mirror the order of MoseleySeriesTable, with 5 K names, then 12 L names, then 9 M
    // names. Moving a name across a group boundary there would give its points the colour of
    // another group.
    if (series >= 1 && series <= 5) return 255;            // red
    if (series >= 6 && series <= 17) return 16711680;      // blue
    if (series >= 18 && series <= 26) return 8388863;      // red 255, blue 128
    if (series == kSeriesN4N6) return 65280;               // lime
    if (series == kSeriesN5N6) return 4259584;             // green 255, blue 64
    return 0;
}

QString MoseleySelectText(int z)
{
    return QStringLiteral("select * from EdxData1.DBF") + QStringLiteral(" where ATOMIC_NR = ")
           + QString::number(z);
}

namespace {

// Not derived from std::exception, so it needs its own handler; the general one in the fill would
// not catch it.
struct BadValue {
    QString detail;
};

const QStringList& fieldList()
{
    // Built on the first call and then shared, so the names are not converted again for each
    // element. The indexes stay those of MoseleySeriesTable.
    static const QStringList fields = [] {
        QStringList f;
        for (const char* name : MoseleySeriesTable)
            f.append(QString::fromLatin1(name));
        return f;
    }();
    return fields;
}

}  // namespace

// Works through the elements in ascending Z, which keeps each series sorted without a separate
// sort. The mode changes only the stored value, never which points exist.
Fill FillMoseleySeries(dbase::Query& query, const QString& tableFolder, bool squareRootMode,
                       bool externalControlMode)
{
    Fill fill;
    const QStringList& fields = fieldList();
    for (int z = kFirstZ; z <= kLastZ; ++z) {
        // The record is converted whole before any of its points is kept, so a failing
        // element adds no half of its lines.
        std::array<double, kTableSeriesCount> values{};
        try {
            const elements::FieldTexts record =
                elements::ReadAtomicRecord(query, tableFolder, MoseleySelectText(z), fields);
            for (int i = 0; i < kTableSeriesCount; ++i) {
                const QString text = record.value(fields[i]);
                const std::optional<double> e = overlap::NumberFromText(text);
                // Infinity needs this explicit test, since it would pass the later check for
                // values above 0 and become a point. Zero and negative numbers are accepted here
                // and dropped by that later check, so they do not count as failures.
                if (!e || !std::isfinite(*e))
                    throw BadValue{QStringLiteral("Z %1, %2: \"%3\" is not a number")
                                       .arg(z)
                                       .arg(fields[i], text)};
                values[i] = *e;
            }
        } catch (const BadValue& bad) {
            query.close();
            fill.failedElements.push_back(z);
            // Only the first failure keeps its detail; later ones add just their atomic number.
            if (fill.firstErrorDetail.isEmpty())
                fill.firstErrorDetail = bad.detail;
            // Goes straight to the next element, so a failed element gets no built-in N points
            // either.
            continue;
        } catch (const std::exception& e) {
            fill.failedElements.push_back(z);
            if (fill.firstErrorDetail.isEmpty())
                fill.firstErrorDetail = QString::fromUtf8(e.what());
            continue;
        }
        for (int i = 0; i < kTableSeriesCount; ++i)
            if (values[i] > 0)
                fill.series[i].push_back({double(z), squareRootMode ? std::sqrt(values[i]) : values[i]});

        // The two N lines the table does not hold, on the same scale as the others.
        if (const NLineRow* n = nLineRow(z)) {
            const auto scaled = [&](double e) { return squareRootMode ? std::sqrt(e) : e; };
            if (n->n4_n6 > 0)
                fill.series[kSeriesN4N6 - 1].push_back({double(z), scaled(n->n4_n6)});
            // The N5-N6 series has its own lower limit, so an element with Z 69 can add an N4-N6
            // point but no N5-N6 point, whatever its row holds.
            if (z >= 70 && n->n5_n6 > 0)
                fill.series[kSeriesN5N6 - 1].push_back({double(z), scaled(n->n5_n6)});
        }
    }
    // Decided after the loop, so even 95 failed elements lead to a single reaction. Without a
    // failure the optional stays empty.
    if (!fill.failedElements.empty())
        fill.error = elements::DecideDataError(kDataError2a, externalControlMode);
    return fill;
}

Axis MoseleyKeyAxis()
{
    return {0.0, 95.0, QStringLiteral("Z")};
}

Axis MoseleyValueAxis(bool squareRootMode)
{
    // The two scales cover about the same energies: the root of 120 is about 10.95, which fits
    // below 12.
    if (squareRootMode)
        return {0.0, 12.0, QStringLiteral("\u221A(E/keV)")};
    return {0.0, 120.0, QStringLiteral("energy [keV]")};
}

std::vector<LegendEntry> MoseleyLegend()
{
    // Each group is represented by its first series number, from which SeriesColour yields the
    // colour of the whole group. These numbers have to move along if the groups in
    // MoseleySeriesTable change size.
    return {{QStringLiteral("K"), 1},
            {QStringLiteral("L"), 6},
            {QStringLiteral("M"), 18},
            {QStringLiteral("N4-N6"), kSeriesN4N6},
            {QStringLiteral("N5-N6"), kSeriesN5N6}};
}

LauncherTexts LauncherWindowTexts(int languageGerman)
{
    // Both branches assign every member by name. A member added to only one branch would stay an
    // empty text in the other language.
    LauncherTexts t;
    if (languageGerman != 0) {
        t.labelStoreDatHint = QStringLiteral(
            "Ein neues OrvaneData3.dat File erzeugen (benötigt für Composer-Rechnungen)...");
        t.labelMoseleyHint = QStringLiteral("Darstellung aller Linienenergien in Z-abhängigen Kurven...");
        t.labelEditHint = QStringLiteral("Editieren der Datenbasis (zwei Tabellen)...");
        t.nextHintAtRest = QStringLiteral("Klicken zum Editieren der Tabellen...");
        t.nextHintInWalk = QStringLiteral("Nächster Schritt...");
        t.panelWait = QStringLiteral("Bitte warten!");
        t.labelChanged = QStringLiteral("Verändert nach Installation!");
        t.step1 = QStringLiteral("Schritt 1/2");
        t.step2 = QStringLiteral("Schritt 2/2");
        t.stepWait = QStringLiteral("* Warten! *");
    } else {
        t.labelStoreDatHint =
            QStringLiteral("Create a new OrvaneData3.dat File (needed for Composer calculations)...");
        t.labelMoseleyHint = QStringLiteral("Display all line energies with energy vs. Z grafic...");
        t.labelEditHint = QStringLiteral("Edit the data base (two tables)...");
        t.nextHintAtRest = QStringLiteral("Click for access to the tables...");
        t.nextHintInWalk = QStringLiteral("Next step...");
        t.panelWait = QStringLiteral("Please wait!");
        t.labelChanged = QStringLiteral("Changed after installation!");
        t.step1 = QStringLiteral(" Step 1/2");
        t.step2 = QStringLiteral(" Step 2/2");
        t.stepWait = QStringLiteral("** Wait! **");
    }
    return t;
}

}  // namespace orvane::moseley
