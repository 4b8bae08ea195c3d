// Start-up show and update reminder: decisions only, so the calendar rules and the timer
// steps are checked without a window or a real clock.
#include "app/startup_sequence.h"

#include "app/program_state.h"
#include "platform/registry.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Turns dates, file times and timer steps into plain result structs and texts, which the caller
// then applies. PostponeUpdateReminder is the exception: it changes the globals UpdateYears and
// UpdateYearStored and writes both to the registry. Those two values have the form
// DecideUpdateReminder takes as input, where a stored year other than the release year cancels the
// postponement.
UpdateReminder DecideUpdateReminder(int month, int year, int releaseMonth, int releaseYear,
                                    int updateYears, int updateYearStored)
{
    UpdateReminder r;
    r.updateYears = updateYearStored != releaseYear ? 0 : updateYears;
    // More than a whole calendar year after the release year, or past the release month of
    // the following year.
    const bool oldEnough = year - releaseYear - 1 > 0 || month > releaseMonth;
    // For release 1/2015 without postponement, January 2016 is not yet due and February 2016 is.
    // One postponement moves the first due month to January 2017, when the year difference alone
    // makes oldEnough true.
    r.reminderDue = releaseYear + r.updateYears < year && oldEnough;
    // The label ignores postponements. The year test is needed because oldEnough is already true
    // in the later months of the release year itself.
    r.labelDue = year > releaseYear && oldEnough;
    return r;
}

QString UpdateQuestionText(int languageGerman)
{
    if (languageGerman == 0)
        return QStringLiteral("The software version is quite old. Do you like to look for an "
                              "software update?")
             + QLatin1Char('\r')
             + QStringLiteral("                           (Do not ask again? -> select 'Cancel')");
    return QStringLiteral("Die Softwareversion ist schon ziemlich alt. Wollen Sie nach einem "
                          "Update schauen? ")
         + QLatin1Char('\r')
         + QStringLiteral("                 (Nicht noch einmal fragen? -> 'Abbrechen' wählen)");
}

bool PostponeUpdateReminder()
{
    // The question promises not to ask again: the postponement runs to the last year the
    // calendar rule can reach, and belongs to this release (a new release asks again).
    UpdateYears = std::max(UpdateYears + 1, kLastReminderYear - ReleaseYear);
    // For release year 2015 the count is at least 7984, so 2015 + 7984 < year stays false up to
    // 9999.
    UpdateYearStored = ReleaseYear;
    try {
        orvane::registry::Registry reg;
        if (!reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true))
            return false;
        reg.writeInteger(QStringLiteral("UpdateY"), UpdateYears);
        reg.writeInteger(QStringLiteral("UpdateYY"), ReleaseYear);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QString ShortDateText(const QDate& date)
{
    return date.toString(QStringLiteral("d.M.yyyy"));
}

TableDateCheck CheckTableDates(const QString& programDir)
{
    TableDateCheck check;
    for (const char* name : {"EdxData1.DBF", "EdxData2.DBF"}) {
        const QString path = programDir + QString::fromLatin1(name);
        // An early return keeps what the first table set, so changed and missingFile can both be
        // filled.
        if (!QFileInfo::exists(path)) {
            check.missingFile = QString::fromLatin1(name);
            return check;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
        file.close();
        if (!modified.isValid()) {
            check.error = true;
            continue;
        }
        // Compared as text, so the constant must keep the form without leading zeros that
        // ShortDateText produces.
        if (ShortDateText(modified.toLocalTime().date()) != QLatin1String(kInstalledTablesDate))
            check.changed = true;
    }
    return check;
}

QString MissingTableText(const QString& fileName)
{
    return fileName + QStringLiteral(" ???");
}

StartStepAction DecideStartStep(const StartStepInput& in)
{
    StartStepAction a;
    // Steps are matched by equality, so a skipped step number would lose its action.
    switch (in.step) {
    case 1:
        if (!in.externalControl) {
            a.centreBanner = true;
            a.showBanner = !in.demoVisible && !in.bannerShown;
        }
        break;
    case 2:
        a.showStartForm = !in.externalControl;
        break;
    case 10:
        // Steps 10 and 12 do not test externalControl, so hiding and closing are requested under
        // host control too.
        a.hideBanner = true;
        break;
    case 12:
        a.closeStartForm = true;
        a.stopTimer = true;
        a.askUpdate = in.reminderDue && !in.pluginMode;
        break;
    default:
        break;
    }
    return a;
}

int CentredLeft(int windowWidth, int panelWidth)
{
    // Each width is halved before subtracting: 800 and 301 give 400 - 150 = 250. A panel wider
    // than the window gives a negative edge.
    return windowWidth / 2 - panelWidth / 2;
}

QString StartFormCaption(const QString& versionText, const QString& versionDateText)
{
    return QStringLiteral("Orvane") + QString(26, QLatin1Char(' ')) + versionText + versionDateText;
}

QString ChangedDatabaseText(int languageGerman)
{
    return languageGerman == 0 ? QStringLiteral("Data base was changed after installation!")
                               : QStringLiteral("Datenbasis verändert nach Installation!");
}
