// The frame of the program's reports: A4 portrait, the title and a footer of print date
// and time and "N. oldal". The one-record reports of partners, incoming invoices and
// claims have their title on the first page and the program's name in the footer; the
// others their title on every page.
#pragma once

class QString;
class TQuickReport;

// Width between the margins of the frame's page, mm.
inline constexpr double ReportWidth = 190;

enum class TPageFrame { TitleOnFirstPage, TitleOnEveryPage };

// Sets the page and adds the header (QRLabel1, 14 point, and a rule) and the footer.
void AddReportFrame(TQuickReport& report, const QString& title,
                    TPageFrame frame = TPageFrame::TitleOnFirstPage);

// What a page footer prints centred between the print date and the page number: nothing,
// the program's name, or two lines naming the program and its publisher (the warehouse's
// receipts, item prints and lists).
enum class TFooterLines { None, ProgramName, ProgramAndPublisher };

// The footer of every page, the last one too: a rule width mm long, the print date and
// time on the left, lines in the middle, "N. oldal" on the right.
void AddReportFooter(TQuickReport& report, double width, TFooterLines lines);
