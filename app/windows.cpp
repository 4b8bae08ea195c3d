// The program's windows: the global instance pointers, and creating all windows at start
// and deleting them at the end.
#include "app/windows.h"

#include "app/TFormAdjust.h"
#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/TStartForm.h"
#include "app/startup.h"
#include "chart/external_control.h"
#include "chart/TElementChart.h"
#include "chart/TScratchPad.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMasco.h"
#include "elements/TFormMoseleyPlot.h"
#include "elements/TFormSelectEditMosely.h"
#include "elements/TLineIntensities.h"
#include "elements/TOverlapShow.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_driver.h"
#include "app/program_state.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "elements/engine_data_file.h"
#include "simulation/composer_files.h"
#include "simulation/spectrum_files.h"

#include <QDir>
#include <QFileInfo>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>

// Holds the global window pointers and runs the windows' common life: creation at start, a change
// of language while they are open, and deletion at the end. The pointers are null until
// CreateAllWindows fills them and null again after DestroyAllWindows, and the helpers here accept
// null. Creation order matters, because a window may use those made before it; deletion therefore
// runs backwards. A refused start leaves every pointer null.
TORVANE* ORVANE = nullptr;
TElementSelection* ElementSelection = nullptr;
TOverlapShow* OverlapShow = nullptr;
TElementChart* ElementChart = nullptr;
TScratchPad* ScratchPad = nullptr;
TLineIntensities* LineIntensities = nullptr;
TSpectDisplay* SpectDisplay = nullptr;
TFormSettings* FormSettings = nullptr;
TSpecSetting* SpecSetting = nullptr;
TStartForm* StartForm = nullptr;
TFormEnergyInput* FormEnergyInput = nullptr;
TFormDemo* FormDemo = nullptr;
TFormDetails* FormDetails = nullptr;
TFormMoseleyPlot* FormMoseleyPlot = nullptr;
TFormSelectEditMosely* FormSelectEditMosely = nullptr;
TFormMasco* FormMasco = nullptr;
TSpecComposer* SpecComposer = nullptr;
TSpecComposerMDL* SpecComposerMDL = nullptr;
TFormAdjust* FormAdjust = nullptr;

static void initResources()
{
    // The pictures are compiled into the window library, which is static: register them.
    Q_INIT_RESOURCE(orvane);
}

bool CreateAllWindows()
{
    // Before anything is read or written: a second instance would otherwise take the
    // serving instance's pending requests and write into its files.
    if (orvane::extctl::InstallationServesHost(ResolveProgramDir(QCoreApplication::applicationDirPath()))) {
        orvane::dialogs::showMessage(QString::fromLatin1(orvane::extctl::kAlreadyRunningText));
        return false;
    }
    // From here on the start may touch the installation's files, so this and the removal of
    // temporaries must stay below the check above.
    IgnoreFileSizeSignal();
    RemoveStaleTemporariesAtStart(ResolveProgramDir(QCoreApplication::applicationDirPath()));
    // Must come before the icon is loaded: the ":/icons/" path is found only once the resources
    // are registered.
    initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/orvane.png")));
    // The pointer is set inside each constructor's caller before the next window is
    // made, so a window may reach the ones created before it.
    ORVANE = new TORVANE;
    // Called apart from the constructor, so ORVANE already points to the main window when the
    // handler runs. The other window pointers are still null at this moment, and the handler must
    // not use them.
    ORVANE->FormCreate();
    ElementSelection = new TElementSelection;
    OverlapShow = new TOverlapShow;
    ElementChart = new TElementChart;
    ScratchPad = new TScratchPad;
    LineIntensities = new TLineIntensities;
    SpectDisplay = new TSpectDisplay;
    FormSettings = new TFormSettings;
    SpecSetting = new TSpecSetting;
    StartForm = new TStartForm;
    FormEnergyInput = new TFormEnergyInput;
    FormDemo = new TFormDemo;
    FormDetails = new TFormDetails;
    FormMoseleyPlot = new TFormMoseleyPlot;
    FormSelectEditMosely = new TFormSelectEditMosely;
    FormMasco = new TFormMasco;
    SpecComposer = new TSpecComposer;
    SpecComposerMDL = new TSpecComposerMDL;
    FormAdjust = new TFormAdjust;
    return true;
}

namespace {
// Takes the pointer by reference so that the global itself is cleared, not a copy. The global
// keeps its old value while the destructor runs and becomes null afterwards. Deleting null does
// nothing, so a second call, or one after a refused start, is harmless.
template <typename T>
void destroy(T*& window)
{
    delete window;
    window = nullptr;
}
}  // namespace

void DestroyAllWindows()
{
    // The exact reverse of the creation order: while a window is being destroyed, the ones created
    // before it still exist. A new window needs its line at the mirrored place here.
    destroy(FormAdjust);
    destroy(SpecComposerMDL);
    destroy(SpecComposer);
    destroy(FormMasco);
    destroy(FormSelectEditMosely);
    destroy(FormMoseleyPlot);
    destroy(FormDetails);
    destroy(FormDemo);
    destroy(FormEnergyInput);
    destroy(StartForm);
    destroy(SpecSetting);
    destroy(FormSettings);
    destroy(SpectDisplay);
    destroy(LineIntensities);
    destroy(ScratchPad);
    destroy(ElementChart);
    destroy(OverlapShow);
    destroy(ElementSelection);
    destroy(ORVANE);
}

namespace {
// Runs the window's activation handler directly, without giving it the focus. A null or hidden
// window is passed over; a hidden one takes the new language when it is next activated.
template <typename T>
void activateIfOpen(T* window)
{
    if (window && window->isVisible())
        window->FormActivate(window);
}
}  // namespace

void FollowLanguageInOpenWindows()
{
    // The activation handlers called below may set this code as if the user had changed windows,
    // so it is saved first and put back after the last of them.
    const auto activeCode = ActiveFormCode;
    if (ORVANE)
        ORVANE->ApplyLanguageTexts();
    activateIfOpen(ElementSelection);
    activateIfOpen(OverlapShow);
    activateIfOpen(ElementChart);
    activateIfOpen(ScratchPad);
    activateIfOpen(LineIntensities);
    activateIfOpen(SpectDisplay);
    activateIfOpen(SpecSetting);
    activateIfOpen(FormEnergyInput);
    activateIfOpen(FormDetails);
    activateIfOpen(FormMoseleyPlot);
    activateIfOpen(FormSelectEditMosely);
    activateIfOpen(FormMasco);
    activateIfOpen(SpecComposer);
    // This window needs more than its activation handler: the depth column is refreshed, and the
    // count caption is converted from the text it shows now, so that what it currently reports is
    // carried over into the other language.
    if (SpecComposerMDL && SpecComposerMDL->isVisible()) {
        SpecComposerMDL->FormActivate(SpecComposerMDL);
        SpecComposerMDL->UpdateDepthColumn();
        SpecComposerMDL->LabelCPS->setText(
            orvane::sim::CountCaptionInLanguage(SpecComposerMDL->LabelCPS->text(), LanguageGerman != 0));
    }
    activateIfOpen(FormAdjust);
    ActiveFormCode = activeCode;
}
