// The frame of the program's one-record reports: A4 portrait, the title on the first page
// and a footer of print date and time, program name and "N. oldal" on every page.
#pragma once

class QString;
class TQuickReport;

// Width between the margins of the frame's page, mm.
inline constexpr double ReportWidth = 190;

// Sets the page and adds the header (QRLabel1, 14 point, and a rule) and the footer.
void AddReportFrame(TQuickReport& report, const QString& title);
