// The main window's part in host control: each tick of the control timer reads the host's
// request from orvane.ctr (chart/external_control decides what it asks for) and carries it
// out on the windows, then answers in the same file.
//
// Nothing here may wait for a user: the program runs hidden behind the host's bar, so a
// message box would stall every further request. Values the host writes are checked by the
// request reader; the windows are driven with their host-control paths, which log instead
// of showing a box.
#include "app/TORVANE.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "chart/TScratchPad.h"
#include "chart/external_control.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMasco.h"
#include "elements/TFormSelectEditMosely.h"
#include "elements/TLineIntensities.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "elements/engine_data_file.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/composer_files.h"
#include "simulation/host_detection_limits.h"
#include "simulation/specimen_composer.h"
#include "simulation/simulation_state.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <initializer_list>

namespace {

namespace ec = orvane::extctl;

// Set once the host's request made the main window the small yellow bar with a fixed
// border; a minimised or maximised bar is then put back to normal on the next tick.
bool ExternBarFixed = false;

// Shows a tool window in front of the others and keeps it there.
void ShowOnTop(QWidget* w)
{
    if (!w)
        return;
    if (!(w->windowFlags() & Qt::WindowStaysOnTopHint))
        w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
}

// The chart as the host's marks need it: overlap legend shown, search panels hidden.
void ShowChartForHost()
{
    ElementChart->LabelAlpha->hide();
    ElementChart->LabelK->show();
    ElementChart->LabelL->show();
    ElementChart->LabelM->show();
    ElementChart->ForgetLastMarkedElement();
    ShowOnTop(ElementChart);
    ElementChart->SpeedButtonCallList->hide();
    ElementChart->SpeedButtonSimulation->hide();
    ElementChart->PanelOverlap->hide();
    ElementChart->PanelOverlap2->hide();
}

void ReportButtonsForHost(const ec::Snapshot& snap, bool oxides, bool results)
{
    ec::ApplyQuellixKey(snap);
    if (ec::QuellixEnabled == 0)
        ElementChart->SpeedButtonReport->setText(QStringLiteral("Copy"));
    ElementChart->SpeedButtonReport->show();
    if (results) {
        ElementChart->SpeedButtonPie->show();
        ElementChart->SpeedButtonBars->show();
    }
    ElementChart->LabelKindO->setVisible(oxides);
}

// Why the last write of `path` failed, for the log (call setLastWriteError(0) before it).
QString WriteFailureReason(const QString& path)
{
    const int error = orvane::sys::lastWriteError();
    return orvane::sys::writeErrorText(error != 0 ? error : orvane::sys::probeWriteFailure(path), false);
}

// What the request reader dropped goes to the log: nothing may be shown to a user here.
void LogFaults(const char* function, const QStringList& faults)
{
    for (const QString& fault : faults)
        qWarning("host request %s: %s", function, qUtf8Printable(fault.left(200)));
}

void RunPse(const ec::Snapshot& snap)
{
    const ec::MarkRequest req = ec::ReadMarkRequest(snap, false);
    LogFaults("PSE", req.faults);
    SpecimenElementCount = req.count;
    ReportButtonsForHost(snap, req.oxides, false);
    ElementChart->ResetElementColours();
    for (const ec::Mark& m : req.marks)
        ElementChart->SetElementColour(m.atomicNumber, m.colour);
    ElementChart->HideConcentrations();
    ShowChartForHost();
}

// The composer side of "PSE2": the host's composition in the grid and in the specimen
// record, the unit as the host gives it. The unit is set with signals blocked: its handler
// would normalise and simulate again, which repaints the chart and rewrites the host's
// concentration texts.
void FillComposerForHost(const ec::MarkRequest& req, const ec::ResultLabels& labels)
{
    namespace cmp = orvane::composer;
    if (!SpecComposer)
        return;
    SpecComposer->BitBtnClrClick(SpecComposer);
    cmp::ComposerGrid rows{};
    int n = 0;
    for (const ec::Mark& m : req.marks) {
        if (n >= cmp::kComposerRows)
            break;
        rows[static_cast<size_t>(n)] = {m.atomicNumber, m.conc};
        SpecimenZ[static_cast<size_t>(n)] = m.atomicNumber.toInt();
        SpecimenConc[static_cast<size_t>(n)] = m.massFraction;
        ++n;
    }
    SpecimenElementCount = n;
    SpecComposer->SetGridRows(rows);
    if (n > 10)
        SpecComposer->BitBtnMoreThan10Click(SpecComposer);
    if (!labels.barsAxisTitle.isEmpty()) {
        const QSignalBlocker blockBox(SpecComposer->CheckBoxAtom);
        const QSignalBlocker blockItem(SpecComposer->atompercent);
        const QSignalBlocker blockGrid(SpecComposer->Grid);
        SpecComposer->CheckBoxAtom->setChecked(labels.atomUnits);
        SpecComposer->atompercent->setChecked(labels.atomUnits);
        QTableWidgetItem* head = SpecComposer->Grid->item(0, 2);
        if (!head) {
            head = new QTableWidgetItem;
            SpecComposer->Grid->setItem(0, 2, head);
        }
        head->setText(labels.atomUnits ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
    }
}

void RunPse2(const ec::Snapshot& snap)
{
    const ec::MarkRequest req = ec::ReadMarkRequest(snap, true);
    LogFaults("PSE2", req.faults);
    ElementChart->ClearResults();
    ReportButtonsForHost(snap, req.oxides, true);
    ElementChart->HideConcentrations();
    ElementChart->ResetElementColours();
    for (const ec::Mark& m : req.marks) {
        ElementChart->SetElementColour(m.atomicNumber, m.colour);
        if (!m.conc.isEmpty())
            ElementChart->ShowConcentration(m.atomicNumber, m.conc);
    }
    ShowChartForHost();
    const ec::ResultLabels l = ec::ReadResultLabels(snap, ec::QuellixEnabled == 1);
    LogFaults("PSE2", l.faults);
    FillComposerForHost(req, l);
    if (!l.kindCaption.isEmpty()) {
        ElementChart->LabelKind->setText(l.kindCaption);
        ElementChart->LabelKind->show();
        ElementChart->LabelKind2->setText(l.kindCaption);
        ElementChart->LabelKind3->setText(l.kindCaption);
        ElementChart->ChartBars->yAxis->setLabel(l.barsAxisTitle);
        ElementChart->ChartBars->replot();
    }
    if (l.showAnalysisType) {
        ElementChart->LabelAnalysisType->show();
        if (!l.analysisCaption.isEmpty())
            ElementChart->LabelAnalysisType->setText(l.analysisCaption);
        if (l.placeAnalysisType)
            ElementChart->LabelAnalysisType->move(240, 60);
        if (!l.kenoCaption.isEmpty()) {
            ElementChart->LabelKeno->setText(l.kenoCaption);
            ElementChart->LabelKeno->show();
        }
    }
    if (!l.e0Text.isEmpty())
        SpectDisplay->EditPrimEnergy->setText(l.e0Text);
    if (!l.tiltText.isEmpty())
        SpectDisplay->EditTilt->setText(l.tiltText);
    orvane::sys::setLastWriteError(0);
    if (SpecComposer && !SpecComposer->SaveComposerState())
        qWarning("host request PSE2: orvane.cmp could not be written (%s)",
                 qUtf8Printable(WriteFailureReason(ProgramDir + QStringLiteral("orvane.cmp"))));
}

// "MDL": detection limits and depths from the host's peak data into the report, the
// program's stores and the text pad, whose text goes to the clipboard. false: the engine
// data cannot be loaded while the data-base editor is open; the tick ends unanswered and
// the request is tried again on the next one.
bool RunMdl(const ec::Snapshot& snap)
{
    if (!EngineDataLoaded && ElementSelection->LoadDataForEngine() != 0 && !EngineDataLoaded) {
        if (FormSelectEditMosely && FormSelectEditMosely->isVisible())
            return false;
        ElementSelection->CreateEngineDataBase(false);
        if (!EngineDataLoaded)
            ElementSelection->LoadDataForEngine();
        if (!EngineDataLoaded)
            qWarning("host request MDL: no engine data; the report has no atomic data");
    }
    ControlRequestPending = 0;
    const ec::MdlRequestRead read = ec::ReadMdlRequest(snap);
    LogFaults("MDL", read.faults);
    const orvane::sim::HostMdlRequest& req = read.request;

    orvane::sim::HostMdlEnvironment env = orvane::sim::HostMdlEnvironmentFromState();
    env.e0 = StrToFloatTolerant(SpectDisplay->EditPrimEnergy->text());
    env.overvoltage = SpecComposerMDL->CheckBoxU0->isChecked();
    const orvane::sim::HostMdlResult res = orvane::sim::ComputeHostDetectionLimits(req, env);

    for (int k = 0; k < req.count; ++k) {
        SpecimenZ[static_cast<size_t>(k)] = res.z[static_cast<size_t>(k)];
        SpecimenConc[static_cast<size_t>(k)] = res.conc[static_cast<size_t>(k)];
    }
    SpecimenTilt = res.specimenTilt;
    MdlRowTexts = res.rowTexts;
    MdlResultTextsA = res.stored.mdlTexts;
    MdlResultTextsB = res.stored.depthTexts;
    MdlColumnShift = res.stored.seriesCodes;

    SpecComposerMDL->ShowHostReport(res.cells, res.method, req.specName);
    ScratchPad->setLines(res.memoLines);
    ScratchPad->CopyToClipClick(ScratchPad);
    return true;
}

void RunEnergy(const ec::Snapshot& snap)
{
    ec::ApplyQuellixKey(snap);
    const ec::EnergyRequest req = ec::ReadEnergyRequest(snap, ec::QuellixEnabled == 1);
    LogFaults("energy", req.faults);
    FormEnergyInput->move(req.left, req.top);
    FormEnergyInput->InputEnergy->setText(req.energy);
    FormEnergyInput->ButtonSearchClick(FormEnergyInput);
    FormEnergyInput->show();
    FormEnergyInput->raise();
    ShowOnTop(OverlapShow);
}

// The element of an "element" or "series" request selected as a click on the chart would.
void SelectHostElement(const QString& atomicNumber)
{
    CurrentAtomicNumber = atomicNumber;
    ExternalControlMode = 0;
    ElementChart->SelectElement();
    ExternalControlMode = 1;
}

void RunElement(const ec::Snapshot& snap)
{
    const ec::ElementRequest req = ec::ReadElementRequest(snap);
    LogFaults("element/series", req.faults);
    if (!req.valid)
        return;
    SelectHostElement(req.atomicNumber);
    orvane::sys::processMessages();
    ElementSelection->Refresh();
    ShowOnTop(ElementSelection);
    ElementSelection->SpeedButtonSpectrum->setEnabled(false);
}

void RunSeries(const ec::Snapshot& snap)
{
    const ec::ElementRequest req = ec::ReadElementRequest(snap);
    LogFaults("element/series", req.faults);
    if (!req.valid)
        return;
    SelectHostElement(req.atomicNumber);
    ShowOnTop(ElementSelection);
    orvane::sys::processMessages();
    ElementSelection->Refresh();
    static const struct { const char* label; const char* suffix; } kLines[3] = {
        {"K_ALPHA1", "    Ka1"}, {"L_ALPHA1", "    La1"}, {"M_ALPHA1_2", "    Ma1/2"}};
    if (req.series >= 1 && req.series <= 3) {
        const auto& line = kLines[req.series - 1];
        QComboBox* combo = req.series == 1   ? ElementSelection->ComboBox1
                           : req.series == 2 ? ElementSelection->ComboBox2
                                             : ElementSelection->ComboBox3;
        auto* label = qobject_cast<QLabel*>(ElementSelection->control(QLatin1String(line.label)));
        if (label && combo) {
            const QString t = label->text();
            SelectedLineEnergy = StrToFloatTolerant(t);
            SelectedLineName = ElementSelection->ElementSymbol->text() + QLatin1String(line.suffix);
            OverlapShow->LabelElementLine->setText(SelectedLineName);
            SelectedLineEnergyText = t;
            ElementSelection->EnergyTransfer(combo->currentText());
        }
    }
    ShowOnTop(OverlapShow);
    ElementSelection->SpeedButtonSpectrum->setEnabled(false);
}

}  // namespace

void TORVANE::TimerExternControlTimer(QObject*)
{
    // The tick lets window messages run; a tick that falls due meanwhile is skipped.
    const TickGuard::Scope tick(externTick_);
    if (!tick)
        return;

    const QString path = ec::ControlFilePath(ProgramDir);
    if (Activating == 1) {
        ec::WriteStartNo(path);
        ec::HideDelayCount = 20;
        return;
    }
    TimerExternControl->setInterval(ec::kPollMs);
    if ((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && ExternBarFixed)
        showNormal();

    bool reachedEnd = false;
    try {
        ec::Snapshot snap(path);
        const ec::TickPlan plan = ec::PlanTick(snap, false, ExternalControlMode != 0,
                                               ControlRequestPending != 0);
        if (plan.action == ec::TickAction::Reject) {
            // Larger than any request: answered "no" once per file the host writes, unread.
            // A file that cannot take the answer (one too large for the INI layer to
            // rewrite) is logged once as well and then left alone until the host writes
            // another.
            const ec::FileIdentity read = ec::IdentityOf(path);
            if (ec::LastRejectedFile != read) {
                const bool answered = snap.answer("Handles", "Start", "no");
                const ec::FileIdentity now = ec::IdentityOf(path);
                if (answered) {
                    qWarning("orvane.ctr is larger than any request (%lld bytes): answered \"no\"",
                             static_cast<long long>(read.size));
                    ec::LastRejectedFile = now;
                } else if (now == read) {
                    qWarning("orvane.ctr is larger than any request (%lld bytes) and the answer \"no\" "
                             "could not be written into it: left unanswered",
                             static_cast<long long>(read.size));
                    ec::LastRejectedFile = read;
                }
            }
            return;
        }
        if (plan.action == ec::TickAction::Refuse) {
            // Another instance took the file over after this one started (a start on a
            // served installation is refused before the windows exist). Ended without the
            // close handler: it would store this hidden window's place as the user's.
            TimerExternControl->stop();
            orvane::dialogs::showMessage(QString::fromLatin1(ec::kAlreadyRunningText));
            RequestTerminate();
            return;
        }
        if (plan.firstTick) {
            ExternalControlMode = 1;
            PluginMode = 1;
            if (!snap.answer("Flags", "Running", "yes") && snap.answerError() != 0)
                qWarning("orvane.ctr could not be written (%s): the host is not told that the "
                         "program runs",
                         qUtf8Printable(orvane::sys::writeErrorText(snap.answerError(), false)));
            setWindowTitle(QString::fromLatin1(ec::kPluginCaption));
        }
        if (plan.placement.apply)
            move(plan.placement.left, plan.placement.top);
        // What looks like a request or an order but is none is logged once per file.
        if (snap.identity() != ec::LastNearMissFile) {
            const QStringList misses = ec::NearMisses(snap);
            for (const QString& miss : misses)
                qWarning("orvane.ctr: %s", qUtf8Printable(miss));
            if (!misses.isEmpty())
                ec::LastNearMissFile = snap.identity();
        }
        orvane::sys::processMessages();
        if (plan.action == ec::TickAction::Close) {
            close();
            return;
        }
        if (plan.action == ec::TickAction::Run && !ControlRequestPending
            && ec::UnansweredRequest && snap.sameFileAs(*ec::UnansweredRequest)) {
            // Carried out already; only its answer is still due (see below).
            if (snap.answer("Handles", "Start", "no")) {
                ec::UnansweredRequest.reset();
                qWarning("orvane.ctr can be written again: the request carried out before is answered now");
            }
        } else if (plan.action == ec::TickAction::Run) {
            ec::UnansweredRequest.reset();
            // The position is read on every tick; what is wrong with it is logged once
            // for each request.
            LogFaults("placement", plan.placement.faults);
            // a. and b.: the main window becomes the small yellow bar.
            if (!compactMode())
                SpeedButton_Small_UpClick(this);
            // The bar is the compact window less 26 pixels (scaled) of its outer height, the
            // frame included; without a window manager's frame it keeps the icon bar's height.
            const int w = static_cast<int>(400.0 * static_cast<double>(ScreenScale));
            const int outer = std::max(frameGeometry().height(), height());
            const int h = std::max(std::max(1, SmallBarHeight),
                                   static_cast<int>(outer - 26.0 * static_cast<double>(ScreenScale)));
            setMinimumSize(0, 0);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            resize(w, h);
            orvane::sys::processMessages();
            LayoutChanging = 1;
            setFixedSize(size());
            ExternBarFixed = true;
            QPalette pal = palette();
            pal.setColor(QPalette::Window, QColor(255, 255, 0));
            setPalette(pal);
            setAutoFillBackground(true);
            orvane::sys::processMessages();
            LayoutChanging = 0;
            // c. The tool windows close.
            for (QWidget* tool : std::initializer_list<QWidget*>{
                     SpecSetting, FormEnergyInput, ElementChart, SpectDisplay, ElementSelection,
                     LineIntensities, FormMasco, OverlapShow})
                if (tool && tool->isVisible())
                    tool->close();
            orvane::sys::processMessages();
            // d. The function.
            if (plan.function != ec::Function::Pse2) {
                ElementChart->SpeedButtonPie->hide();
                ElementChart->SpeedButtonBars->hide();
            }
            bool answer = true;
            switch (plan.function) {
            case ec::Function::Pse: RunPse(snap); break;
            case ec::Function::Mdl: answer = RunMdl(snap); break;
            case ec::Function::Pse2: RunPse2(snap); break;
            case ec::Function::Energy: RunEnergy(snap); break;
            case ec::Function::Element: RunElement(snap); break;
            case ec::Function::Series: RunSeries(snap); break;
            case ec::Function::Simul: {
                const QString cmp = ProgramDir + QStringLiteral("orvane.cmp");
                orvane::sys::setLastWriteError(0);
                if (!orvane::composer::WriteSimulationRequest(cmp, ec::ReadSimulOxides(snap)))
                    qWarning("host request Simul: orvane.cmp could not be written (%s): no simulation "
                             "is requested",
                             qUtf8Printable(WriteFailureReason(cmp)));
                break;
            }
            default: break;
            }
            // The report's check boxes ask for the detection limits once more.
            if (plan.runMdl)
                answer = RunMdl(snap);
            if (!answer)
                return;
            // Only into the request carried out: a file the host replaced meanwhile holds
            // a new request, read on the next tick; a removed one stays removed.
            const bool missesLogged = ec::LastNearMissFile == snap.identity();
            if (snap.answer("Handles", "Start", "no")) {
                // The answered file holds the same near misses: not logged again.
                if (missesLogged)
                    ec::LastNearMissFile = snap.identity();
            } else {
                if (snap.answerError() == 0) {
                    qWarning("orvane.ctr changed or went away during the tick: no answer written");
                } else {
                    // Not run again while the host leaves the file as it is: each tick only
                    // tries the answer once more, so it arrives when space returns.
                    qWarning("orvane.ctr could not be written (%s): the request was carried out, "
                             "its answer follows as soon as the file can be written",
                             qUtf8Printable(orvane::sys::writeErrorText(snap.answerError(), false)));
                    ec::UnansweredRequest = snap;
                }
            }
        }
        reachedEnd = true;
    } catch (...) {
        // A failed tick gives no answer; the request is tried again on the next tick.
    }
    if (!reachedEnd)
        return;
    const ec::HideStep hide = ec::NextHideDelay(ec::HideDelayCount);
    ec::HideDelayCount = hide.count;
    if (hide.hide)
        this->hide();
}
