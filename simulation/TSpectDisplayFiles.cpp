// The spectrum window's import, export and fit: the menu items, the load button and panel,
// the file dialogs, applying a read to the chart, writing the simulated spectrum as .spc,
// and the fit of the imported spectrum to the simulation.
#include "simulation/TSpectDisplay.h"

#include "app/window_common.h"

#include "app/program_state.h"
#include "app/tag_timer.h"
#include "app/text_helpers.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/ini.h"
#include "platform/system.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecComposer.h"
#include "simulation/simulation_state.h"
#include "simulation/spectrum_files.h"
#include "simulation/spectrum_fit.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using orvane::ui::tr2;

namespace {

// Starts from the edit's own palette and replaces two roles in the copy, so the remaining colours
// of the edit stay as they are.
void setColours(QLineEdit* e, const QColor& text, const QColor& base)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, base);
    e->setPalette(p);
}


// A click on a plain widget runs an action.
class ClickFilter : public QObject {
public:
    // The parent owns the filter, so a filter made with `new` for a widget goes away together with
    // that widget.
    ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts on the release of the left button; presses, other buttons and all other events go
        // on to the default handling.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            action_();
            // The release is consumed here, so the watched widget does not handle it a second
            // time.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

// The open dialog's filters in Qt's form, from the program's "text|patterns|..." list.
// Patterns are offered in both cases: file systems here tell them apart.
QStringList openFilters()
{
    // The list alternates caption and patterns, so the loop takes two parts per step; a trailing
    // caption without patterns is dropped by the `i + 1` bound.
    const QStringList parts = orvane::sim::SpectrumOpenFilter().split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            patterns << p.trimmed();
            // The lower-case form is added only when it differs: "*.SPC" becomes "*.SPC *.spc",
            // while "*.spc" stays a single pattern.
            if (p.trimmed().toLower() != p.trimmed())
                patterns << p.trimmed().toLower();
        }
        filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// Reads the composer state from its button. isHidden() reports the button's own hide state, so the
// answer stays right while the whole spectrum window is not on screen, where !isVisible() would
// claim the composer is off.
bool composerOff(const TSpectDisplay* w) { return w->ButtonComposer->isHidden(); }

// Two colour pairs for the fit edits: black on pale blue after a fit, red on yellow while a typed
// value has not been used yet.
const QColor kFitDoneText(0x00, 0x00, 0x00);
const QColor kFitDoneBase(0xDF, 0xE0, 0xF9);
const QColor kFitDueText(0xFF, 0x00, 0x00);
const QColor kFitDueBase(0xFF, 0xFF, 0x00);

}  // namespace

// Adds the file handling to controls that must already exist: the load panel, the menu actions and
// the two fit edits are used here without a null check, so the functions creating them have to run
// first.
void TSpectDisplay::buildFileActions()
{
    LabelSpectrumLoad = new QLabel(PanelSpectrumLoad);
    LabelSpectrumLoad->setObjectName(QStringLiteral("LabelSpectrumLoad"));
    auto* h = new QHBoxLayout(PanelSpectrumLoad);
    h->setContentsMargins(3, 0, 3, 0);
    h->addWidget(LabelSpectrumLoad);
    PanelSpectrumLoad->setFrameShape(QFrame::Panel);
    PanelSpectrumLoad->setFrameShadow(QFrame::Sunken);
    PanelSpectrumLoad->setCursor(Qt::PointingHandCursor);
    // The panel has no clicked signal of its own; the filter gives it one and leads to the same
    // import as the menu item.
    PanelSpectrumLoad->installEventFilter(new ClickFilter(PanelSpectrumLoad, [this] { ImportSpectrumClick(this); }));
    // Without this the label covering the panel would receive the mouse events itself instead of
    // leaving them to the panel, where the filter sits.
    LabelSpectrumLoad->setAttribute(Qt::WA_TransparentForMouseEvents);

    // filterIndex counts from 1 and goes both ways: it selects the starting filter and returns the
    // picked one. Index 2 selects filters[1]; picking the third entry returns 3.
    ChooseOpenFileName = [this](int& filterIndex) {
        QFileDialog dialog(this, tr2("Import spectrum", "Spektrum importieren"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        orvane::ui::keepDialogInFront(&dialog);
        const QStringList filters = openFilters();
        dialog.setNameFilters(filters);
        // The clamp keeps the list index within 0..3 whatever number comes in, and value() yields
        // an empty string rather than failing if the list is shorter.
        dialog.selectNameFilter(filters.value(std::clamp(filterIndex, 1, 4) - 1));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        // The picked filter is found again by its text; if that text is not in the list, the
        // caller's index stays unchanged.
        const qsizetype picked = filters.indexOf(dialog.selectedNameFilter());
        if (picked >= 0)
            filterIndex = static_cast<int>(picked) + 1;
        return dialog.selectedFiles().front();
    };
    ChooseSaveFileName = [this] {
        QFileDialog dialog(this, tr2("Export spectrum", "Spektrum exportieren"), QString(),
                           QStringLiteral("EDAX (*.spc)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Appended by the dialog when the typed name has no extension, so "test" is returned as
        // "test.spc".
        dialog.setDefaultSuffix(QStringLiteral("spc"));
        orvane::ui::keepDialogInFront(&dialog);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };

    connect(ImportGenesisSpectrum, &QAction::triggered, this, [this] { ImportGenesisSpectrumClick(this); });
    connect(ImportQuellixspectrum, &QAction::triggered, this, [this] { ImportQuellixspectrumClick(this); });
    // AutoImportClick and AutospectrumexportClick set the check mark themselves, so these two
    // items are not wired through a plain triggered connection like their neighbours.
    orvane::ui::connectToggling(AutoImport, this, [this] { AutoImportClick(this); });
    connect(ExportSpectrum, &QAction::triggered, this, [this] { ExportSpectrumClick(this); });
    orvane::ui::connectToggling(Autospectrumexport, this, [this] { AutospectrumexportClick(this); });
    // textChanged also fires when the program sets the text. An import that fills these edits
    // therefore marks them as due first, and the fit at its end sets the colours back.
    connect(EditFitEnergy, &QLineEdit::textChanged, this, [this] { EditFitEnergyChange(this); });
    connect(EditAcqTime, &QLineEdit::textChanged, this, [this] { EditFitEnergyChange(this); });
}

// ---------------------------------------------------------------------------------------
// Import

void TSpectDisplay::showImportControls()
{
    for (QWidget* w : std::initializer_list<QWidget*>{EditFitEnergy, EditAcqTime, SpecFitCalc, SpecFitCompOff})
        w->show();
}

void TSpectDisplay::ImportSpectrumClick(QObject*)
{
    // A set element number is used only while AutoImport is checked; otherwise the call ends
    // before a name is built or a dialog opens.
    if (!ImportElementNumber.isEmpty() && !AutoImport->isChecked())
        return;
    QString name;
    if (!ImportElementNumber.isEmpty()) {
        name = ImportElementNumber.trimmed();
        bool numeric = false;
        const int z = name.toInt(&numeric);
        // Single digits get a leading zero: "6" becomes "06" and, with the extension "spc",
        // "06.spc"; "26" stays as it is. Text that is not a number is used unchanged.
        if (numeric && z >= 0 && z < 10)
            name = QStringLiteral("0") + QString::number(z);
        // The extension of the earlier import comes first. Without one, filter indexes 1 and 2
        // fall back to .spc, and the other indexes leave the name bare.
        if (!ImportedFileExtension.isEmpty())
            name += QLatin1Char('.') + ImportedFileExtension;
        else if (SpectOpenFilterIndex == 1 || SpectOpenFilterIndex == 2)
            name += QStringLiteral(".spc");
    }
    // An empty name makes ReadSpectrumFile open the dialog. Cancelling or an unreadable file ends
    // here, so the load button stays and the first import remains pending.
    if (!ReadSpectrumFile(name))
        return;
    showImportControls();
    FirstImportPending = 0;
    SpeedButtonLoad->hide();
}

void TSpectDisplay::AutoImportClick(QObject*)
{
    // The check mark has to be set before the imports below, because ImportSpectrumClick refuses a
    // set element number while the item is unchecked.
    AutoImport->setChecked(!AutoImport->isChecked());
    if (!AutoImport->isChecked())
        return;
    // While no import has been made, one runs ahead of the element's own; with no element number
    // set yet it asks for the file in the dialog. Cancelling it does not stop the import of the
    // current element that follows.
    if (FirstImportPending)
        ImportSpectrumClick(this);
    ImportElementNumber = CurrentAtomicNumber;
    ImportSpectrumClick(this);
}

void TSpectDisplay::ImportGenesisSpectrumClick(QObject*)
{
    if (!QFile::exists(GenesisIniPath))
        return;
    const orvane::ini::IniFile ini(GenesisIniPath);
    // The entry holds the file name of the spectrum to import; a missing entry gives the empty
    // default, and the import ends without opening the dialog.
    const QString file = ini.readString(QStringLiteral("File Path Names"), QStringLiteral("SpectrumSpc"), QString());
    if (file.isEmpty())
        return;
    // Only a starting value: ReadSpectrumFile replaces it when the file's extension names another
    // known format.
    SpectOpenFilterIndex = static_cast<int>(orvane::sim::SpectrumFormat::Spc);
    ReadSpectrumFile(file);
    showImportControls();
}

void TSpectDisplay::ImportQuellixspectrumClick(QObject*)
{
    if (QuellixSpectrumPath.isEmpty())
        return;
    SpectOpenFilterIndex = static_cast<int>(orvane::sim::SpectrumFormat::Emsa);
    ReadSpectrumFile(QuellixSpectrumPath);
    showImportControls();
}

// Settles name and format, lets the reader do its work, then takes over the result in a fixed
// order: beam energy, messages, failure exit, series and panel, new simulation, fit. The
// simulation has to precede the fit, which compares the import with SimulatedSpectrum.
bool TSpectDisplay::ReadSpectrumFile(const QString& fileName)
{
    namespace sim = orvane::sim;
    QString name = fileName;
    if (name.isEmpty()) {
        // The dialog works on a copy, so cancelling leaves the remembered filter index untouched.
        int filter = SpectOpenFilterIndex;
        name = ChooseOpenFileName ? ChooseOpenFileName(filter) : QString();
        if (name.isEmpty())
            return false;  // cancelled: nothing changes
        SpectOpenFilterIndex = std::clamp(filter, 1, 4);
    }
    // A name whose extension names a known format is read as that format, whatever filter
    // the dialog was left at (an exported .spc read with the EMSA filter would fail).
    if (const std::optional<sim::SpectrumFormat> f = sim::FormatOfFileName(name))
        SpectOpenFilterIndex = static_cast<int>(*f);
    const sim::SpectrumReadResult r =
        sim::ReadSpectrumFile({name, SpectOpenFilterIndex, AutoImport->isChecked(), EditPrimEnergy->text()});

    // A missing file is no error here: the imported series is emptied without a message and the
    // result is true, so callers go on as after an import. This is also the outcome when automatic
    // import finds no file for an element.
    if (r.fileMissing) {
        Series[1]->data()->clear();
        SpectraDisplay->replot();
        return true;
    }
    if (r.primEnergyText) {
        // Taken at once: the recompute below is the single run for the new beam energy.
        const QSignalBlocker block(EditPrimEnergy);
        EditPrimEnergy->setText(*r.primEnergyText);
    }
    if (r.beep)
        orvane::sys::services().beep();
    if (!r.noticeText.isEmpty())
        orvane::dialogs::showMessage(r.noticeText);
    if (r.failed) {
        // The chart, its panel and the import state keep the previous spectrum.
        // Which format was tried, so that a file of another format can be told from a damaged one.
        const QString tried = sim::FormatName(SpectOpenFilterIndex);
        // Each optional part brings its own leading line break, so an empty reason or format name
        // leaves no blank line in the box.
        orvane::dialogs::messageBox(sim::UnreadableSpectrumText()
                                        + (r.failureReason.isEmpty() ? QString() : QLatin1Char('\r') + r.failureReason)
                                        + (tried.isEmpty() ? QString()
                                                           : QLatin1Char('\r') + tr2("Read as: ", "Gelesen als: ") + tried),
                                    sim::UnreadableSpectrumCaption(), orvane::dialogs::Buttons::Ok,
                                    orvane::dialogs::Icon::Error);
        return false;
    }
    if (r.acqTimeText)
        EditAcqTime->setText(*r.acqTimeText);

    QCPGraph* g = Series[1];
    // The last argument tells QCustomPlot that the keys are already sorted; it skips sorting, so x
    // must ascend.
    g->setData(QVector<double>(r.x.begin(), r.x.end()), QVector<double>(r.y.begin(), r.y.end()), true);
    // Kept without the scale factor, because each fit builds the legend text anew from this title.
    importTitle_ = r.seriesTitle;
    g->setName(r.seriesTitle);
    g->setVisible(true);
    g->addToLegend();
    // Raises the count to at least 1 for series 1 and never lowers it: 0 becomes 1, 4 stays 4.
    ComparisonSpectrumCount = std::max(ComparisonSpectrumCount, 1);
    LabelSpectrumLoad->setText(r.panelText);
    PanelSpectrumLoad->setToolTip(r.panelText);
    PanelSpectrumLoad->adjustSize();
    PanelSpectrumLoad->show();
    // Gives the first fit an energy to work with; a value already in the edit is kept.
    if (EditFitEnergy->text().isEmpty())
        EditFitEnergy->setText(QStringLiteral("3"));
    if (ElementSelection)
        ElementSelection->SpeedButtonSpectrumClick(this);
    // Replaces the unscaled counts set above with the scaled ones. If the acquisition time edit is
    // filled, this also starts a further simulation run with the fitted continuum scale.
    SpecFitCalcClick(this);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonWide, SpeedButtonSmall, SpeedButtonUp,
                                                      SpeedButtonDown, SpeedButtonHome})
        w->show();
    SpectraDisplay->replot();
    return true;
}

// ---------------------------------------------------------------------------------------
// Export

bool TSpectDisplay::WriteSpcSpectrum(const QString& fileName)
{
    namespace sim = orvane::sim;
    sim::SpcWriteInput in;
    in.fileName = fileName;
    // A view, not a copy: the global spectrum must stay unchanged until the write below has
    // returned. The same holds for specimenZ.
    in.spectrum = std::span<const double>(SimulatedSpectrum.data(), SimulatedSpectrum.size());
    in.channelWidthKeV = ChannelWidthKeV;
    in.primEnergyText = EditPrimEnergy->text();
    in.fwhmText = EditFWHM->text();
    in.acquisitionTimeS = AcquisitionTimeS;
    in.specimenTilt = SpecimenTilt;
    in.takeOffAngle = SimulatedTakeOffAngle;
    in.detectorParams = DetectorParams;
    in.specimenName = !composerOff(this) ? LabelComposer1->text() : ElementSymbol->text();
    // The limit matters because the count becomes an unsigned length: -1 would turn into a huge
    // one. It gives 0 instead, and a count above kSpecimenRows is cut to the table size.
    const int n = std::clamp(SpecimenElementCount, 0, kSpecimenRows);
    in.specimenZ = std::span<const int>(SpecimenZ.data(), static_cast<std::size_t>(n));
    in.german = LanguageGerman != 0;
    const sim::SpcWriteResult r = sim::WriteSpcSpectrum(in);
    if (!r.ok)
        orvane::dialogs::messageBox(r.errorText, QString(), orvane::dialogs::Buttons::Ok,
                                    orvane::dialogs::Icon::Error);
    return r.ok;
}

void TSpectDisplay::ExportSpectrumClick(QObject*)
{
    // Only a notice: the export continues after it, with the element symbol as specimen name
    // instead of the composer's label.
    if (composerOff(this))
        orvane::dialogs::showMessage(
            tr2("Please use [Specimen composer] to use original PUzaf code for comparison purposes",
                "Bitte den [Specimen composer] benutzen, um den original PUzaf zu Vergeichszwecke zu verwenden"));
    const QString name = ChooseSaveFileName ? ChooseSaveFileName() : QString();
    if (!name.isEmpty())
        WriteSpcSpectrum(name);
}

void TSpectDisplay::AutospectrumexportClick(QObject*)
{
    if (Autospectrumexport->isChecked()) {
        // The target name is kept, so switching the item on again writes to the same file without
        // asking.
        Autospectrumexport->setChecked(false);
        return;
    }
    if (composerOff(this)) {
        orvane::dialogs::showMessage(tr2("This is running only with [Specimen composer]",
                                         "Diese Funktion geht nur mit [Specimen composer]"));
        return;
    }
    // A cancelled dialog leaves the name empty; AutoExportSpectrum then returns at once and the
    // item stays unchecked. The check mark is set there, after a successful write, and not here.
    if (AutoExportFileName.isEmpty())
        AutoExportFileName = ChooseSaveFileName ? ChooseSaveFileName() : QString();
    AutoExportSpectrum();
}

void TSpectDisplay::AutoExportSpectrum()
{
    if (AutoExportFileName.isEmpty())
        return;
    if (WriteSpcSpectrum(AutoExportFileName)) {
        Autospectrumexport->setChecked(true);
        return;
    }
    // Shown once: the item goes off, and switching it on again asks for a new target.
    Autospectrumexport->setChecked(false);
    // With the name empty, later calls return at the top, so a target that cannot be written does
    // not bring up the error box again and again.
    AutoExportFileName.clear();
}

// ---------------------------------------------------------------------------------------
// Fit

void TSpectDisplay::setFitEditColours(bool fitted)
{
    for (QLineEdit* e : {EditFitEnergy, EditAcqTime})
        setColours(e, fitted ? kFitDoneText : kFitDueText, fitted ? kFitDoneBase : kFitDueBase);
}

void TSpectDisplay::EditFitEnergyChange(QObject*) { setFitEditColours(false); }

// Works in two stages: a typed acquisition time first rescales the simulation through
// ContinuumScale and reruns it, then the import is scaled to the simulation at the energy in
// EditFitEnergy. An empty time skips the first stage.
void TSpectDisplay::SpecFitCalcClick(QObject*)
{
    namespace sim = orvane::sim;
    bool timeTaken = true;
    if (!EditAcqTime->text().isEmpty()) {
        const std::optional<float> scale =
            sim::FitContinuumScale(AcquisitionScaleStep, StrToFloatTolerant(EditAcqTime->text()));
        if (scale) {
            ContinuumScale = *scale;
            const QString hint = tr2("--> return to time steps", "--> zurück zu Zeitstufen");
            ButtonScaleUp->setToolTip(hint);
            ButtonScaleDown->setToolTip(hint);
            // The rerun has to come after ContinuumScale is set and before the fit below, which
            // reads SimulatedSpectrum.
            if (ElementSelection)
                ElementSelection->SpeedButtonSpectrumClick(this);
            if (SpecComposerMDL && SpecComposerMDL->isVisible() && SpecComposer)
                SpecComposer->TimerMDL->start();
        } else {
            timeTaken = false;  // a time that is not > 0 would zero or negate the spectrum
        }
    }

    // Outside high resolution only the first half of the channel array takes part in the fit.
    const int simulatedCount = HighResolutionMode ? kSpectrumChannels : kSpectrumChannels / 2;
    // The count is stored as a float; limiting it to the array size keeps the loop below inside
    // ImportedSpectrum, and a negative count gives an empty series.
    const int importedCount = static_cast<int>(std::clamp(ImportedChannelCount, 0.0f, float(ImportedSpectrum.size())));
    const sim::FitSpectrum simulated{SimulatedSpectrum, simulatedCount, ChannelWidthKeV, 0.0, 1};
    const sim::FitSpectrum imported{ImportedSpectrum, importedCount, ImportedChannelWidthKeV, ImportedOffsetKeV, 0};
    const sim::FitScale fit =
        sim::FitImportScale(simulated, imported, StrToFloatTolerant(EditFitEnergy->text()), ImportedSpectrumScale);
    ImportedSpectrumScale = fit.scale;

    QVector<double> keys, values;
    keys.reserve(importedCount);
    values.reserve(importedCount);
    for (int k = 0; k < importedCount; ++k) {
        // Channel number to energy: with a width of 0.01 keV and no offset, channel 174 lies at
        // 1.74 keV.
        keys.push_back(k * static_cast<double>(ImportedChannelWidthKeV) + static_cast<double>(ImportedOffsetKeV));
        // Multiplies the stored counts, not the values already in the chart, so repeated fits do
        // not pile up their factors in the series.
        values.push_back(ImportedSpectrum[static_cast<std::size_t>(k)] * ImportedSpectrumScale);
    }
    Series[1]->setData(keys, values, true);
    // The chart shows the file's counts times the fit's factor: the legend says by what.
    if (!importTitle_.isEmpty())
        Series[1]->setName(sim::ImportLegendText(importTitle_, ImportedSpectrumScale));
    SpectraDisplay->replot();

    // After a rejected time the colours stay as they were, so a freshly typed value remains marked
    // as not applied.
    if (timeTaken)
        setFitEditColours(true);
    EditPrimEnergy->setFocus();
}
