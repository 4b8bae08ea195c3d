// The spectrum window's import, export and fit in the running program over the generated
// tables: what a read puts on the chart (and what a failed one leaves there), the import
// and simulation grids kept apart, the automatic import name, the .spc export read back
// and decoded by the published layout, the automatic export's failure, and the fit.
// File dialogs are replaced; boxes go to the scripted responder.
#include "support/window_program.h"

#include "elements/TElementSelection.h"
#include "elements/current_element.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/composer_files.h"
#include "simulation/simulation_state.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

void ResetSimulationState()
{
    SimulatedSpectrum.fill(0.0);
    ComparisonSpectrumCount = 0;
    HighResolutionMode = 0;
    ChannelWidthKeV = 0.01f;
    NoiseTermEv = 55.0f;
    PileUpEnabled = 0;
    ImmediateRecompute = 0;
    ContinuumScale = kStartContinuumScale;
    AcquisitionScaleStep = 1;
    AcquisitionTimeS = 0.0f;
    SpecimenElementCount = 0;
    SpecimenZ = {};
    CompoundElementZ = 0.0f;
    ImportedSpectrum.fill(0.0);
    ImportedChannelCount = 0;
    ImportedChannelWidthKeV = 0.01f;
    ImportedOffsetKeV = 0.0f;
    ImportedFileExtension.clear();
    ImportedSpectrumScale = 1.0;
    ImportElementNumber.clear();
    SimulationRunCount = 0;
}

QCPGraph* series(int i) { return SpectDisplay->Series[i]; }

// An EMSA file of `n` channels of `widthKeV` holding value(k).
QByteArray Emsa(int n, double widthKeV, const std::function<double(int)>& value, const QByteArray& extra = {})
{
    QByteArray f = "#FORMAT : EMSA/MAS Spectral Data File\n#NPOINTS : " + QByteArray::number(n) +
                   "\n#NCOLUMNS : 1\n#XUNITS : keV\n#XPERCHAN : " + QByteArray::number(widthKeV) +
                   "\n#OFFSET : 0\n" + extra + "#SPECTRUM :\n";
    for (int k = 0; k < n; ++k)
        f += QByteArray::number(value(k), 'g', 10) + "\n";
    return f + "#ENDOFDATA :\n";
}

template <typename T>
T At(const QByteArray& b, int offset)
{
    T v;
    std::memcpy(&v, b.constData() + offset, sizeof v);  // the test machine is little-endian
    return v;
}

}  // namespace

class SpectrumImportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;
    std::unique_ptr<QTemporaryDir> dir;
    QString oldCurrent;
    QString nextOpen;      // the name the open dialog returns
    int nextFilter = 1;    // the filter index the user picks there
    int openDialogs = 0;
    QString nextSave;
    int saveDialogs = 0;

    QString write(const QString& name, const QByteArray& contents)
    {
        const QString path = dir->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(contents);
        return path;
    }
    void runSpectrum() { ElementSelection->SpeedButtonSpectrumClick(ElementSelection); }
    // Imports `path` through the open dialog with filter `filter`.
    void importByDialog(const QString& path, int filter)
    {
        nextOpen = path;
        nextFilter = filter;
        SpectDisplay->ImportSpectrumClick(SpectDisplay);
    }
    const std::vector<orvane::dialogs::Shown>& boxes() { return program->responder.shown(); }

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(dir->path());
        ResetSimulationState();
        program->start();
        ResetSimulationState();
        orvane::sys::services().seedRandom(7);
        apptest::OpenElement(QStringLiteral("26"));
        openDialogs = saveDialogs = 0;
        SpectDisplay->ChooseOpenFileName = [this](int& filter) {
            ++openDialogs;
            filter = nextFilter;
            return nextOpen;
        };
        SpectDisplay->ChooseSaveFileName = [this] {
            ++saveDialogs;
            return nextSave;
        };
        runSpectrum();
        program->responder.clear();
    }
    void cleanup()
    {
        program.reset();
        ResetSimulationState();
        QDir::setCurrent(oldCurrent);
        dir.reset();
    }

    // A good file, then garbage: the box, and the chart still shows the good file.
    void aFailedReadKeepsTheShownSpectrum()
    {
        importByDialog(write(QStringLiteral("measured_good.msa"), Emsa(4, 0.01, [](int k) { return k + 1; })), 1);
        QCOMPARE(series(1)->data()->size(), 4);
        QVERIFY(!SpectDisplay->PanelSpectrumLoad->isHidden());
        QVERIFY(!SpectDisplay->SpecFitCalc->isHidden());
        QVERIFY(SpectDisplay->SpeedButtonLoad->isHidden());
        QCOMPARE(FirstImportPending, std::uint8_t(0));
        QCOMPARE(ComparisonSpectrumCount, 1);
        QVERIFY(boxes().empty());
        SpectDisplay->EditFitEnergy->setText(QStringLiteral("2.5"));
        const int runs = SimulationRunCount;

        importByDialog(write(QStringLiteral("other_file.msa"), QByteArray("\x01\x02 not a spectrum\n#SPECTRUM\nabc\n")), 1);
        QCOMPARE(boxes().size(), std::size_t(1));
        QCOMPARE(boxes()[0].text, QStringLiteral("Keine lesbare Spektrendatei!\rRead as: EMSA spectra code"));
        QCOMPARE(boxes()[0].title, QStringLiteral("Fehler"));
        QCOMPARE(series(1)->data()->size(), 4);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(series(1)->data()->at(k)->value, double(k + 1));
        QCOMPARE(series(1)->name(), QStringLiteral("measured_go.."));
        QCOMPARE(SpectDisplay->LabelSpectrumLoad->text(), QStringLiteral("measured_good.msa"));
        QCOMPARE(SpectDisplay->EditFitEnergy->text(), QStringLiteral("2.5"));
        QCOMPARE(ImportedFileExtension, QStringLiteral("msa"));
        QCOMPARE(SimulationRunCount, runs);

        // A cancelled dialog changes nothing and shows nothing.
        importByDialog(QString(), 2);
        QCOMPARE(openDialogs, 3);
        QCOMPARE(SpectOpenFilterIndex, 1);
        QCOMPARE(series(1)->data()->size(), 4);
        QCOMPARE(boxes().size(), std::size_t(1));
    }

    // A beam energy from the file goes into the edit at once: one run, no typing delay.
    void aBeamEnergyFromTheFileGivesOneRun()
    {
        const int runs = SimulationRunCount;
        importByDialog(write(QStringLiteral("b.msa"), Emsa(10, 0.01, [](int) { return 1; }, "#BEAMKV : 15\n")), 1);
        QCOMPARE(SpectDisplay->EditPrimEnergy->text(), QStringLiteral("15"));
        QVERIFY(!SpectDisplay->EditPending(1));
        QCOMPARE(SimulationRunCount, runs + 1);
        QVERIFY(series(0)->name().startsWith(QStringLiteral("Fe 15")));
    }

    // The import's grid is its own: an export does not touch it, and the simulation keeps
    // the driver's width also when the driver does not run.
    void importAndExportKeepTheirGridsApart()
    {
        importByDialog(write(QStringLiteral("w20.msa"), Emsa(100, 0.02, [](int k) { return 100 + k; })), 1);
        QCOMPARE(ImportedChannelWidthKeV, 0.02f);
        QCOMPARE(ChannelWidthKeV, 0.01f);
        QCOMPARE(series(1)->data()->size(), 100);
        for (int k = 0; k < 100; k += 33)
            QVERIFY(std::abs(series(1)->data()->at(k)->key - k * 0.02) < 1e-6);
        QVERIFY(std::abs(series(1)->data()->at(99)->key - 1.98) < 1e-6);

        // Fit at 1.0 keV: imported channels 45..54 against simulated 95..104.
        SpectDisplay->EditFitEnergy->setText(QStringLiteral("1.0"));
        SpectDisplay->SpecFitCalcClick(SpectDisplay);
        double sim = 0, imp = 0;
        for (int i = 95; i <= 104; ++i)
            sim += SimulatedSpectrum[i];
        for (int i = 45; i <= 54; ++i)
            imp += 100 + i;
        QVERIFY(sim > 0);
        QVERIFY2(std::abs(ImportedSpectrumScale - sim / imp) < 1e-9 * sim / imp,
                 qPrintable(QString::number(ImportedSpectrumScale)));

        nextSave = dir->filePath(QStringLiteral("out.spc"));
        SpectDisplay->ExportSpectrumClick(SpectDisplay);
        QCOMPARE(saveDialogs, 1);
        QVERIFY(QFile::exists(nextSave));
        QCOMPARE(ImportedChannelWidthKeV, 0.02f);
        QCOMPARE(ChannelWidthKeV, 0.01f);
        // The composer is off: its notice came first.
        QCOMPARE(boxes().size(), std::size_t(1));
        QVERIFY(boxes()[0].text.startsWith(QStringLiteral("Please use [Specimen composer]")));

        ExternalControlMode = 1;
        importByDialog(dir->filePath(QStringLiteral("w20.msa")), 1);
        QCOMPARE(ChannelWidthKeV, 0.01f);
        ExternalControlMode = 0;
    }

    // Exported, decoded by the published layout, and imported again.
    void exportedSpcReadsBack()
    {
        SpectDisplay->EditAcqTime->clear();
        AcquisitionTimeS = 30.0f;
        nextSave = dir->filePath(QStringLiteral("fe.spc"));
        SpectDisplay->ExportSpectrumClick(SpectDisplay);
        QFile f(nextSave);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        QCOMPARE(b.size(), 20994);
        QCOMPARE(At<float>(b, 0x0000), 0.70f);
        const int start = At<std::int32_t>(b, 0x001C);
        const int eV = At<std::int32_t>(b, 0x0180);
        QCOMPARE(At<std::int16_t>(b, 0x0020), std::int16_t(4096));
        QCOMPARE(eV, 10);
        QCOMPARE(At<float>(b, 0x01C0), 0.0f);
        QCOMPARE(At<float>(b, 0x0214), 20.0f);
        QCOMPARE(At<std::int16_t>(b, 0x027E), std::int16_t(0));
        int apex = 600;
        for (int k = 600; k <= 680; ++k)
            if (At<std::uint32_t>(b, start + 4 * k) > At<std::uint32_t>(b, start + 4 * apex))
                apex = k;
        QVERIFY2(std::abs(apex * eV / 1000.0 - 6.4039) <= 0.010, qPrintable(QString::number(apex)));

        std::array<double, 4096> expected{};
        for (int k = 0; k < 4096; ++k)
            expected[k] = std::max(0.0, std::trunc(SimulatedSpectrum[k]));
        ImportedOffsetKeV = -0.2f;  // left by an earlier import
        importByDialog(nextSave, 2);
        QCOMPARE(SpectOpenFilterIndex, 2);
        QCOMPARE(series(1)->data()->size(), 4096);
        QCOMPARE(ImportedOffsetKeV, 0.0f);
        QCOMPARE(SpectDisplay->EditAcqTime->text(), QStringLiteral("30"));
        for (int k = 0; k < 4096; ++k) {
            QVERIFY2(std::abs(series(1)->data()->at(k)->key - k * 0.01) < 1e-5, qPrintable(QString::number(k)));
            QCOMPARE(ImportedSpectrum[k], expected[k]);
        }
    }

    // The program's own export of a composed specimen, read back: the chart shows its counts
    // as they are (factor 1) and the simulation next to it gives the same counts for the
    // acquisition time the file holds.
    void exportedSpectrumReadBackGivesItsOwnNumbers()
    {
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
        SpectDisplay->SpecimencomposerClick(SpectDisplay);
        orvane::composer::ComposerGrid g{};
        g[0] = {QStringLiteral("Al"), QStringLiteral("30")};
        g[1] = {QStringLiteral("Si"), QStringLiteral("20")};
        g[2] = {QStringLiteral("O"), QStringLiteral("50")};
        SpecComposer->SetGridRows(g);
        SpecComposer->BitBtnNormClick(SpecComposer);
        SpecComposer->BitBtnCalcClick(SpecComposer);
        const auto total = [] {
            double t = 0;
            for (double v : SimulatedSpectrum)
                t += std::max(0.0, std::trunc(v));
            return t;
        };
        const double before = total();
        const float time = AcquisitionTimeS;
        QCOMPARE(time, 3000.0f);  // 50 min, the first step
        nextSave = dir->filePath(QStringLiteral("alsio.spc"));
        SpectDisplay->ExportSpectrumClick(SpectDisplay);
        importByDialog(nextSave, 2);
        QCOMPARE(SpectDisplay->EditAcqTime->text(), QStringLiteral("3000"));
        QCOMPARE(AcquisitionTimeS, time);
        // The same counts but for the counting noise of the new run: within five standard
        // deviations of the total, and of the fit window's sum for the chart's factor.
        const double after = total();
        QVERIFY2(std::abs(after - before) < 5.0 * std::sqrt(2.0 * before),
                 qPrintable(QStringLiteral("%1 counts, exported %2").arg(after).arg(before)));
        double window = 0;
        for (int k = 295; k <= 304; ++k)
            window += ImportedSpectrum[static_cast<std::size_t>(k)];
        QVERIFY(window > 0);
        QVERIFY2(std::abs(ImportedSpectrumScale - 1.0) < 5.0 * std::sqrt(2.0 / window),
                 qPrintable(QString::number(ImportedSpectrumScale)));
    }

    // The file's extension names its format whatever filter the dialog was left at; a name
    // without a known extension is read with the filter's format, and the box says which.
    void theExtensionChoosesTheFormat()
    {
        nextSave = dir->filePath(QStringLiteral("steel.spc"));
        SpectDisplay->ExportSpectrumClick(SpectDisplay);
        program->responder.clear();
        importByDialog(nextSave, 1);  // the EMSA filter, as the dialog opens
        QVERIFY(boxes().empty());
        QCOMPARE(SpectOpenFilterIndex, 2);
        QCOMPARE(series(1)->data()->size(), 4096);

        const QByteArray emsa = Emsa(4, 0.01, [](int k) { return k + 1; });
        importByDialog(write(QStringLiteral("upper.MSA"), emsa), 2);
        QVERIFY(boxes().empty());
        QCOMPARE(SpectOpenFilterIndex, 1);
        QCOMPARE(series(1)->data()->size(), 4);

        const struct {
            const char* name;
            int filter;
            const char* tried;
        } unknown[] = {{"scan.dat", 1, "EMSA spectra code"}, {"noext", 3, "AMPTEK spectra code"}};
        for (const auto& c : unknown) {
            program->responder.clear();
            importByDialog(write(QString::fromLatin1(c.name), QByteArray("\x01\x02 garbage\n")), c.filter);
            QCOMPARE(boxes().size(), std::size_t(1));
            QCOMPARE(boxes()[0].text, QStringLiteral("Keine lesbare Spektrendatei!\rRead as: ") + QLatin1String(c.tried));
        }
    }

    // With the automatic import on, the element's number names the file: "08.msa" after an
    // EMSA import. A missing file clears series 1 without a box.
    void automaticImportReadsTheElementsFile()
    {
        importByDialog(write(QStringLiteral("first.msa"), Emsa(5, 0.01, [](int) { return 1; })), 1);
        write(QStringLiteral("08.msa"), Emsa(7, 0.01, [](int k) { return 10 * k; }));
        SpectDisplay->AutoImport->setChecked(true);
        ImportElementNumber = QStringLiteral("8");
        SpectDisplay->ImportSpectrumClick(SpectDisplay);
        QCOMPARE(series(1)->data()->size(), 7);
        QCOMPARE(SpectDisplay->LabelSpectrumLoad->text(), QStringLiteral("08.msa"));

        ImportElementNumber = QStringLiteral("9");
        SpectDisplay->ImportSpectrumClick(SpectDisplay);
        QCOMPARE(series(1)->data()->size(), 0);
        QVERIFY(boxes().empty());
        QCOMPARE(openDialogs, 1);

        // Without the check mark an element's import does nothing.
        SpectDisplay->AutoImport->setChecked(false);
        ImportElementNumber = QStringLiteral("8");
        SpectDisplay->ImportSpectrumClick(SpectDisplay);
        QCOMPARE(series(1)->data()->size(), 0);
    }

    // The menu item: switching it on imports through the dialog first (no import yet in
    // this run), then the current element's file.
    void autoImportItemImportsOnceByDialogThenTheElement()
    {
        write(QStringLiteral("26.msa"), Emsa(9, 0.01, [](int) { return 2; }));
        nextOpen = write(QStringLiteral("first.msa"), Emsa(5, 0.01, [](int) { return 1; }));
        QCOMPARE(FirstImportPending, std::uint8_t(1));
        SpectDisplay->AutoImport->trigger();
        QVERIFY(SpectDisplay->AutoImport->isChecked());
        QCOMPARE(openDialogs, 1);
        QCOMPARE(ImportElementNumber, QStringLiteral("26"));
        QCOMPARE(series(1)->data()->size(), 9);
        SpectDisplay->AutoImport->trigger();
        QVERIFY(!SpectDisplay->AutoImport->isChecked());
        QCOMPARE(openDialogs, 1);
    }

    // The entries for another program's last spectrum: the Genesis settings file names an
    // SPC file, the Quellix path an EMSA file.
    void genesisAndQuellixEntriesReadTheirFiles()
    {
        nextSave = dir->filePath(QStringLiteral("genesis.spc"));
        SpectDisplay->ExportSpectrumClick(SpectDisplay);
        program->responder.clear();
        const QString ini = write(QStringLiteral("Genesis.ini"),
                                  "[File Path Names]\nSpectrumSpc=" + nextSave.toLocal8Bit() + "\n");
        GenesisIniPath = ini;
        SpectDisplay->ImportGenesisSpectrumClick(SpectDisplay);
        QCOMPARE(SpectOpenFilterIndex, 2);
        QCOMPARE(series(1)->data()->size(), 4096);
        QVERIFY(!SpectDisplay->SpecFitCalc->isHidden());

        QuellixSpectrumPath = write(QStringLiteral("q.msa"), Emsa(12, 0.01, [](int) { return 3; }));
        SpectDisplay->ImportQuellixspectrumClick(SpectDisplay);
        QCOMPARE(SpectOpenFilterIndex, 1);
        QCOMPARE(series(1)->data()->size(), 12);
        QCOMPARE(SpectDisplay->LabelSpectrumLoad->text(), QStringLiteral("q.msa"));
        QVERIFY(boxes().empty());
        QCOMPARE(openDialogs, 0);
    }

    // The automatic export to a folder that does not exist: one box, the item off, and the
    // composer's next computation (which exports only while it is checked) shows nothing.
    void automaticExportFailureIsShownOnce()
    {
        SpectDisplay->ButtonComposer->show();
        nextSave = dir->filePath(QStringLiteral("missing/x.spc"));
        SpectDisplay->Autospectrumexport->trigger();
        QCOMPARE(saveDialogs, 1);
        QCOMPARE(boxes().size(), std::size_t(1));
        QVERIFY(boxes()[0].text.contains(QStringLiteral("missing/x.spc")));
        QVERIFY(!SpectDisplay->Autospectrumexport->isChecked());
        if (SpectDisplay->Autospectrumexport->isChecked())
            SpectDisplay->AutoExportSpectrum();
        QCOMPARE(boxes().size(), std::size_t(1));

        // A good target: written, the item checked; its next click switches it off.
        nextSave = dir->filePath(QStringLiteral("auto.spc"));
        SpectDisplay->Autospectrumexport->trigger();
        QVERIFY(QFile::exists(nextSave));
        QVERIFY(SpectDisplay->Autospectrumexport->isChecked());
        SpectDisplay->Autospectrumexport->trigger();
        QVERIFY(!SpectDisplay->Autospectrumexport->isChecked());

        // With the composer off only its notice.
        SpectDisplay->ButtonComposer->hide();
        program->responder.clear();
        SpectDisplay->Autospectrumexport->trigger();
        QCOMPARE(boxes().size(), std::size_t(1));
        QCOMPARE(boxes()[0].text, QStringLiteral("This is running only with [Specimen composer]"));
        QCOMPARE(saveDialogs, 2);
    }

    void fitScalesTheImportAndTakesTheAcquisitionTime()
    {
        // An import half the simulated spectrum, fitted at 6.4 keV: scale 2.
        std::array<double, 4096> half{};
        for (int k = 0; k < 4096; ++k)
            half[k] = 0.5 * SimulatedSpectrum[k];
        importByDialog(write(QStringLiteral("half.msa"), Emsa(4096, 0.01, [&](int k) { return half[k]; })), 1);
        SpectDisplay->EditAcqTime->clear();
        SpectDisplay->EditFitEnergy->setText(QStringLiteral("6.4"));
        SpectDisplay->SpecFitCalcClick(SpectDisplay);
        QVERIFY2(std::abs(ImportedSpectrumScale - 2.0) < 1e-6, qPrintable(QString::number(ImportedSpectrumScale)));
        QVERIFY(std::abs(series(1)->data()->at(640)->value - 2.0 * half[640]) < 1e-6 * half[640]);
        // The legend says by what the file's counts are multiplied on the chart.
        QCOMPARE(series(1)->name(), QStringLiteral("half.msa \u00D72"));
        const QColor done(0xDF, 0xE0, 0xF9);
        QCOMPARE(SpectDisplay->EditFitEnergy->palette().color(QPalette::Base), done);
        QCOMPARE(SpectDisplay->EditAcqTime->palette().color(QPalette::Text), QColor(Qt::black));

        // Fit energies outside both spectra, or above E0: the scale stays.
        for (const char* e : {"0", "-1", "200", "", "25"}) {
            ImportedSpectrumScale = 1.7;
            SpectDisplay->EditFitEnergy->setText(QString::fromLatin1(e));
            QCOMPARE(SpectDisplay->EditFitEnergy->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x00));
            QCOMPARE(SpectDisplay->EditAcqTime->palette().color(QPalette::Text), QColor(0xFF, 0x00, 0x00));
            SpectDisplay->SpecFitCalcClick(SpectDisplay);
            QVERIFY2(ImportedSpectrumScale == 1.7, e);
        }

        // Step 2 (300 s) with 600 s typed: the continuum factor 0.4.
        AcquisitionScaleStep = 2;
        SpectDisplay->EditAcqTime->setText(QStringLiteral("600"));
        SpectDisplay->SpecFitCalcClick(SpectDisplay);
        QCOMPARE(ContinuumScale, 0.4f);
        QCOMPARE(SpectDisplay->ButtonScaleUp->toolTip(), QStringLiteral("--> return to time steps"));

        // A time of 0 would zero the simulated spectrum: the factor stays, the edits yellow.
        SpectDisplay->EditAcqTime->setText(QStringLiteral("0"));
        SpectDisplay->SpecFitCalcClick(SpectDisplay);
        QCOMPARE(ContinuumScale, 0.4f);
        QCOMPARE(SpectDisplay->EditAcqTime->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x00));
    }
};

QTEST_MAIN(SpectrumImportTest)
#include "spectrum_import_qtest.moc"
