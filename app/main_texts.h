// Texts of the main window in English and German: caption, icon-bar hints, the four
// navigator hints, the web-link strip and the manual question.
#pragma once

#include <QString>
#include <QStringList>

struct MainWindowTexts {
    QString caption;
    QString smallDown, smallUp, print, edit, pse, select, search, spect, setting;
    QStringList navigator;  // first, prior, next, last
    QString imageLabel1, imageLabel2, panelMenu;
};
// languageGerman: 0 English, any other value German.
MainWindowTexts MainTexts(int languageGerman);

// Question of the manual button whether to look for updates on the web as well.
QString ManualUpdateQuestion(int languageGerman);
