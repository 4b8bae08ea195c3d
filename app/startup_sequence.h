// Start-up show and update reminder of the main window: the update reminder decision from
// the calendar, the check whether the atomic-data tables were changed after installation,
// what each tick of the 500 ms start-up timer does, and the texts of the start window and
// of the update question. The main window applies the results.
#pragma once

#include <QDate>
#include <QString>

// --- update reminder ---------------------------------------------------------------------

struct UpdateReminder {
    int updateYears = 0;      // UpdateYears after the check (0 when a new release is running)
    bool reminderDue = false; // ask the update question at the end of the start-up show
    bool labelDue = false;    // the settings dialog shows its update label blinking
};

// month 1..12 and year of today; releaseMonth/releaseYear of the running build; updateYears
// the stored postponements, which count only for the release they were stored with
// (updateYearStored). The reminder is due from the second month after the release's
// calendar year ended plus one year per postponement; any input is accepted.
UpdateReminder DecideUpdateReminder(int month, int year, int releaseMonth, int releaseYear,
                                    int updateYears, int updateYearStored);

// The update question in the language (0 English, else German); line break = '\r'.
QString UpdateQuestionText(int languageGerman);

// The last calendar year the update reminder can come in.
inline constexpr int kLastReminderYear = 9999;

// Cancel on the update question ("Do not ask again"): the reminder is postponed for this
// release for good, UpdateYears = kLastReminderYear - ReleaseYear (at least UpdateYears + 1)
// and UpdateYearStored = ReleaseYear, stored at once as "UpdateY" and "UpdateYY" under the
// program's key. Returns false when the store could not be written (the values in memory
// are set anyway and are written again when the main window closes).
bool PostponeUpdateReminder();

// --- tables changed after installation ----------------------------------------------------

// The date the installed tables carry, as the program compares it ("d.M.yyyy").
inline constexpr const char* kInstalledTablesDate = "7.10.2012";
// The short date text "d.M.yyyy" (7.10.2012, 15.1.2015).
QString ShortDateText(const QDate& date);

struct TableDateCheck {
    QString missingFile;   // "EdxData1.DBF" or "EdxData2.DBF" when that file is missing
    bool changed = false;  // a table carries another date than the installed one
    bool error = false;    // a date could not be read: "*** Data Error #10 *** "
};
// Checks EdxData1.DBF and then EdxData2.DBF in `programDir` (with trailing '/') by their
// last-modification date in local time. A missing file stops the check at that file.
// A file that cannot be opened for reading is skipped (not counted as changed).
TableDateCheck CheckTableDates(const QString& programDir);
// "EdxData1.DBF ???": the message for a missing table.
QString MissingTableText(const QString& fileName);
inline constexpr const char* kDataError10Text = "*** Data Error #10 *** ";

// --- start-up timer ------------------------------------------------------------------------

struct StartStepInput {
    int step = 0;                   // StartStep after it was counted up for this tick
    bool externalControl = false;   // ExternalControlMode
    bool pluginMode = false;        // PluginMode
    bool demoVisible = false;       // the demonstration window is open
    bool bannerShown = false;       // BannerShown
    bool reminderDue = false;       // UpdateReminderDue
};

struct StartStepAction {
    bool centreBanner = false;    // step 1 outside host control
    bool showBanner = false;      // ... and the banner was not shown in this run yet
    bool showStartForm = false;   // step 2 outside host control
    bool hideBanner = false;      // step 10
    bool closeStartForm = false;  // step 12
    bool stopTimer = false;       // step 12: timer off, StartStep 0
    bool askUpdate = false;       // step 12 when the reminder is due, not in plug-in mode
};
// What the tick with the given step does; steps other than 1, 2, 10 and 12 do nothing.
StartStepAction DecideStartStep(const StartStepInput& in);

// The banner's left edge: centred horizontally (halves truncated toward zero).
int CentredLeft(int windowWidth, int panelWidth);

// Start window: its caption ("Orvane", 26 blanks, version text, version date text) and the
// text of its red label.
QString StartFormCaption(const QString& versionText, const QString& versionDateText);
QString ChangedDatabaseText(int languageGerman);
