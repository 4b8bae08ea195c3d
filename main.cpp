// Program entry of Orvane: creates the application and all windows once, in the program's
// order, then runs the message loop until the main window closes.
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <exception>

int main(int argc, char* argv[])
{
    // Before anything is written, the first log line included: under a file-size limit a
    // write fails with its reason instead of the signal ending the program unseen.
    IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Kestrun"));
    QApplication::setQuitOnLastWindowClosed(false);

    int result = 0;
    try {
        if (CreateAllWindows() && !ORVANE->TerminateRequested) {
            if (!PluginStart)
                ORVANE->show();
            // The first activation also happens for a hidden main window (plug-in start)
            // and on platforms that never activate a window.
            QTimer::singleShot(0, ORVANE, [] { ORVANE->FormActivate(ORVANE); });
            result = QApplication::exec();
        }
    } catch (const std::exception& e) {
        orvane::dialogs::messageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Orvane"),
                                    orvane::dialogs::Buttons::Ok, orvane::dialogs::Icon::Error);
        result = 1;
    }
    DestroyAllWindows();
    return result;
}
