/*
 * Builds the printed lists of claims, partners, invoices, products and other registers from
 * constant tables, one table for each of four layouts. An id is looked up in those tables in turn,
 * and the matching maker creates a report, adds the common page frame and then the bands whose
 * items are bound to data tables. Values are read when the report prints, through handlers that
 * keep references to those data tables, so the tables must outlive the report. Positions and
 * widths are in millimetres, with 190 as the usable width of an upright page. Registering an id
 * stores just its name; the report is built anew at each showing.
 */
#include "ListReports.h"

#include "ClaimRegister.h"
#include "DataModule2.h"
#include "DbFields.h"
#include "PartnerAddresses.h"
#include "ProgramData.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "ReportFrame.h"
#include "SysExceptions.h"
#include "Variants.h"

#include <QFontMetricsF>

#include <map>
#include <span>

namespace {

// The step between stacked lines whose items are 5 mm high, which leaves 1 mm between them.
constexpr double Line = 6;          // one line of a block, mm
// The rule of the frame lies at 15 mm and is 0.5 mm thick, so 2.5 mm remain under it before the
// first record.
constexpr double HeaderHeight = 18; // title, subtitle and rule
// The headings start half a millimetre lower, at 17.5, and end at 22; the second rule follows at
// 23 in a header of 25 mm.
constexpr double ColumnsTop = 17;   // simple lists: the column headings under the rule
constexpr double Gap = 1.5;         // room between a column's text and the next column

// ---- the parameter tables ------------------------------------------------------------------

struct TCaptionField {
  // A null Field marks an unused cell; in a claim block it also ends the row.
  const char* Caption;
  const char* Field;
};

// The claim lists: which register, which title, full or simple. The overview's list of the
// other claims has its title on the first page and the program's name in its footer.
struct TClaimList {
  // Full adds the settlement rows between the claim's data and its result. TitleOnFirstPage also
  // decides the footer, so the two cannot be set apart from each other.
  std::string_view Id;
  TClaimKind Kind;
  const char* Title;
  bool Full;
  bool TitleOnFirstPage = false;
};

// The two lists titled "Lejárt" have the layout of TQuickReport109 and TQuickReport113. No
// condition on the due date is set here: the rows are those the register's head table yields when
// the report runs.
constexpr TClaimList ClaimLists[] = {
    {"TQuickReport107", TClaimKind::Receivable, "Vevőkkel Szembeni Követelés Adatok", true},
    {"TQuickReport109", TClaimKind::Receivable, "Vevőkkel Szembeni Követelés Adatok", false},
    {"TQuickReport112", TClaimKind::Payable, "Szállítókkal Szembeni Tartozás Adatok", true},
    {"TQuickReport113", TClaimKind::Payable, "Szállítókkal Szembeni Tartozás Adatok", false},
    {"TQuickReport117", TClaimKind::Subcontract, "Alvállalkozói Teljesítmény Adatok", true},
    {"TQuickReport118", TClaimKind::Subcontract, "Alvállalkozói Teljesítmény Adatok", false},
    {"TQuickReport121", TClaimKind::Other, "Egyéb Követelés - Kötelezettség Adatok", false, true},
    {"TQuickReport122", TClaimKind::Other, "Egyéb Követelés - Kötelezettség Adatok", true},
    {"TQuickReport330", TClaimKind::Receivable, "Lejárt Vevőkkel Szembeni Követelés Adatok", false},
    {"TQuickReport332", TClaimKind::Payable, "Lejárt Szállítókkal Szembeni Tartozás Adatok", false},
};

// A claim register's block: two rows of captions over values, the partner and address
// captions, and the caption of the settled flag in the result block.
struct TClaimBlock {
  // Cells are filled from the left, because MakeClaimList stops a row at its first null field; a
  // field placed after a gap would not be printed.
  TCaptionField Row1[3];
  TCaptionField Row2[3];
  const char* PartnerCaption;
  const char* AddressCaption;
  const char* SettledCaption;
};

// Returns a reference to a static block, valid for the rest of the program. The order of the
// statics matters, since payable copies its cells from receivable.
const TClaimBlock& ClaimBlock(TClaimKind kind) {
  static const TClaimBlock receivable = {
      {{"Számla száma", "SZLASZ"}, {"Számla kelte", "SZLAKELET"}, {"Fizetési határidő", "FIZHI"}},
      {{"Fizetés módja", "FIZMOD"}, {"Bruttó végösszeg", "SUMBR"}, {"ÁFA végösszeg", "SUMAFA"}},
      "Vevő:",
      "Vevő címe:",
      "Megtérült:"};
  // The six cells are listed without inner braces: the first three fill Row1 and the next three
  // Row2. Adding or leaving out one would shift the captions after them. A change to the
  // receivable cells changes this block too.
  static const TClaimBlock payable = {receivable.Row1[0], receivable.Row1[1], receivable.Row1[2],
                                      receivable.Row2[0], receivable.Row2[1], receivable.Row2[2],
                                      "Szállító:",        "Szállító címe:",   "Megtérítve:"};
  // The empty third cell ends the second row after two values.
  static const TClaimBlock subcontract = {
      {{"Számla száma", "SZLASZ"}, {"Számla kelte", "SZLAKELET"}, {"Szerződés szám", "SZERZSZAM"}},
      {{"Bruttó végösszeg", "SUMBR"}, {"ÁFA végösszeg", "SUMAFA"}, {}},
      "Partner:",
      "Partner címe:",
      "Megtérült:"};
  static const TClaimBlock other = {
      {{"Bizonylat száma", "BIZONYLAT"}, {"Bizonylat kelte", "KELT"}, {"Megnevezés", "MEGNEV"}},
      {{"Érték", "ERTEK"}, {}, {}},
      "Címzett / Kedvezményezett:",
      "Cím:",
      "Megtérült:"};
  switch (kind) {
  case TClaimKind::Receivable:
    return receivable;
  case TClaimKind::Payable:
    return payable;
  case TClaimKind::Subcontract:
    return subcontract;
  // Leaves the switch for the return below, which also serves a value outside the enumeration.
  case TClaimKind::Other:
    break;
  }
  return other;
}

// A column of a simple list; a column without a field prints the address of the row's
// partner.
struct TColumn {
  // Sum asks for a total under the column and needs a Field, as the name of the total's item is
  // made from it.
  const char* Title;
  const char* Field;
  double Width; // mm, with the gap to the next column
  bool Sum = false;
};

// Columns merely points at one of the arrays below; these have static storage, so the view stays
// valid. The widths of a list have to fit its page: 190 mm upright, 277 mm in landscape.
struct TSimpleList {
  std::string_view Id;
  const char* Table;
  const char* Title;
  bool Landscape;
  bool Subtitle;
  std::span<const TColumn> Columns;
};

// The widths add up to the full line: 45 + 25 + 62 + 28 + 30 = 190. A wider column has to take its
// room from another one.
constexpr TColumn PartnerColumns[] = {{"Név", "NEV", 45},
                                      {"Típus", "TIP", 25},
                                      {"Cím", nullptr, 62},
                                      {"Telefon", "TEL", 28},
                                      {"Adószám", "ADOSZ", 30}};
constexpr TColumn IncomingColumns[] = {
    {"Számla száma", "SZLASZ", 30},          {"Szállító", "SZALL", 34},
    {"Számla kelte", "SZLAKELET", 22},       {"Fizetési határidő", "FIZHI", 26},
    {"Nettó összesen", "SUMNETT", 26, true}, {"ÁFA összesen", "SUMAFA", 24, true},
    {"Bruttó összesen", "SUMBR", 28, true}};
constexpr TColumn OutgoingColumns[] = {
    {"Számla száma", "SZLASZ", 30},          {"Vevő", "VEVO", 34},
    {"Számla kelte", "SZLAKELET", 22},       {"Fizetési határidő", "FIZHI", 26},
    {"Nettó összesen", "SUMNETT", 26, true}, {"ÁFA összesen", "SUMAFA", 24, true},
    {"Bruttó összesen", "SUMBR", 28, true}};
// Eleven columns with 277 mm in total, which is why their list is set to landscape.
constexpr TColumn FormColumns[] = {{"Sorszám", "SORSZ", 18},
                                   {"Nyomtatvány neve", "NY_NEV", 46},
                                   {"Számjel", "NY_SZAMJEL", 25},
                                   {"Sorsz. - tól", "NY_SORSZ_TOL", 28},
                                   {"Sorsz. - ig", "NY_SORSZ_IG", 28},
                                   {"Besz. kelt", "BESZKELT", 20},
                                   {"Beszerzési bizonylat", "BESZBIZSZ", 34},
                                   {"Haszn. vét.", "HVETKELT", 20},
                                   {"Felh. kelte", "FELHKELT", 20},
                                   {"Kis. kelte", "KISKELT", 20},
                                   {"Sztornózva", "STORNVA", 18}};
constexpr TColumn ProductColumns[] = {
    {"Megnevezés", "MEGNEV", 44},     {"Típus", "TIP", 26},
    {"Gyártó", "GYARTO", 30},         {"Akt. készlet", "AKTK", 20},
    {"Ut. besz.-i ár", "BAR", 23},    {"Készlet érték", "KERT", 24, true},
    {"K. ért. sz. d.", "KERTDAT", 23}};
constexpr TColumn RegistryColumns[] = {
    {"Iktató szám", "ISZ", 22},  {"Érkezés dátuma", "ERKDAT", 25}, {"Típus", "TIP", 24},
    {"Cím", "CIM", 48},          {"Partner", "PARTNER", 34},       {"Irány", "IRANY", 19},
    {"Sztornózva", "STORNO", 18}};
constexpr TColumn AssetColumns[] = {{"Sorszám", "SORSZ", 16},
                                    {"Leltári szám", "LELTSZ", 24},
                                    {"Megnevezés", "MEGNEV", 46},
                                    {"Besz. kelte", "BESZKELT", 20},
                                    {"Besz.-i érték", "BESZERT", 24, true},
                                    {"Felhasználás helye", "FELHH", 42},
                                    {"Sztornózva", "STORNVA", 18}};

// The two flags are Landscape and Subtitle, in this order. Only the landscape list goes without
// the subtitle.
constexpr TSimpleList SimpleLists[] = {
    {"TQuickReport98", "Partner", "Partner Adatok", false, true, PartnerColumns},
    {"TQuickReport149", "In_Szamla", "Bejövő Számla Adatok", false, true, IncomingColumns},
    {"TQuickReport103", "Out_Szamla", "Kimenő Számla Adatok", false, true, OutgoingColumns},
    {"TQuickReport127", "Szig_sz_ny", "Szigorú Számadású Nyomtatvány Adatok", true, false,
     FormColumns},
    {"TQuickReport132", "Termek", "Termék Adatok", false, true, ProductColumns},
    {"TQuickReport138", "Iktatas", "Iktatás Adatok", false, true, RegistryColumns},
    {"TQuickReport343", "TE_Kisert", "Kisértékű Tárgyi Eszköz Adatok", false, true, AssetColumns},
};

// A field of a full list's block: its caption over its value, over span of the three cells
// of a row.
struct TBlockField {
  // Span has to be from 1 to 3. A larger one would still be placed, at the start of a new row, but
  // would run past the right edge.
  const char* Caption;
  const char* Field;
  int Span = 1;
};

// Fields are laid out in the order given, and the row breaks follow from the spans alone; moving
// one field can shift those after it.
struct TFullList {
  std::string_view Id;
  const char* Table;
  const char* Title;
  std::span<const TBlockField> Fields;
  TCaptionField Text; // the memo printed under the fields
};

// Eighteen single cells fill six rows, and the bank account number takes two cells of a seventh.
constexpr TBlockField PartnerFields[] = {{"Név:", "NEV"},
                                         {"Típus:", "TIP"},
                                         {"Ország:", "ORSZ"},
                                         {"Ir. szám:", "IRSZAM"},
                                         {"Település:", "TELEP"},
                                         {"Utca:", "UTCA"},
                                         {"Ház szám:", "HAZSZ"},
                                         {"Telefon:", "TEL"},
                                         {"Fax:", "FAX"},
                                         {"E-mail:", "EMAIL"},
                                         {"Internet:", "WWW"},
                                         {"Ügyintéző:", "UINT"},
                                         {"Egyéb - A:", "EA"},
                                         {"Egyéb - B:", "EB"},
                                         {"Egyéb - C:", "EC"},
                                         {"Külf.-i cím:", "KCIM"},
                                         {"Adószám:", "ADOSZ"},
                                         {"EU Adószám:", "EUADOSZ"},
                                         {"Bankszámla szám:", "BSZLA", 2}};
// The spans close the rows exactly: 2 + 1, then 1 + 2, then three single cells; the last row holds
// two.
constexpr TBlockField ProductFields[] = {
    {"Megnevezés", "MEGNEV", 2},  {"Típus", "TIP"},          {"Gyártó", "GYARTO"},
    {"Egyéb", "EGYEB", 2},        {"Ut. besz.-i ár", "BAR"}, {"Akt. készlet", "AKTK"},
    {"Ut. r.-i t. sz.", "RTTSZ"}, {"Készlet érték", "KERT"}, {"K. ért. sz. d.", "KERTDAT"}};
// The two fields of span 3 have a row to themselves. They come after three single cells, so no gap
// is left before them.
constexpr TBlockField RegistryFields[] = {{"Iktatószám", "ISZ"},
                                          {"Érkezés dátuma", "ERKDAT"},
                                          {"Sztornózva", "STORNO"},
                                          {"Cím", "CIM", 3},
                                          {"Tárgy", "TARGY", 3},
                                          {"Típus", "TIP"},
                                          {"Hivatkozási szám", "HIVSZ"},
                                          {"Irány", "IRANY"},
                                          {"Partner", "PARTNER", 2},
                                          {"Érkezés módja", "ERKMOD"},
                                          {"Kapja még", "KMEG", 2},
                                          {"Előzmény", "ELOZMENY"},
                                          {"Továbbítás módja", "TOVMOD"},
                                          {"Továbbítás dátuma", "TOVDAT"},
                                          {"Keresőszó", "KSZO"},
                                          {"Megőrzési idő", "MIDO"},
                                          {"Dosszié", "DOSSZ"}};
constexpr TBlockField AssetFields[] = {{"Sorszám", "SORSZ"},
                                       {"Leltári szám", "LELTSZ"},
                                       {"Sztornózva", "STORNVA"},
                                       {"Megnevezés", "MEGNEV", 2},
                                       {"Típus", "TIP"},
                                       {"Beszerzési bizonylat", "BESZBIZ"},
                                       {"Beszerzés kelte", "BESZKELT"},
                                       {"Beszerzési érték", "BESZERT"},
                                       {"Felhasználás helye", "FELHH"},
                                       {"Használatba vétel kelte", "HVETKELT"},
                                       {"Kivezetés dátuma", "KIVEZDAT"},
                                       {"Kivezetéskori érték", "KIVERT"},
                                       {"Kivezetés oka", "KIVOK"}};

constexpr TFullList FullLists[] = {
    {"TQuickReport99",
     "Partner",
     "Partner Adatok",
     PartnerFields,
     {"Megjegyzések /Leírások/:", "MEGJ"}},
    {"TQuickReport131", "Termek", "Termék Adatok", ProductFields, {"Leírás:", "LEIRAS"}},
    {"TQuickReport137", "Iktatas", "Iktatás Adatok", RegistryFields, {"Egyéb:", "EGYEB"}},
    {"TQuickReport342",
     "TE_Kisert",
     "Kisértékű Tárgyi Eszköz Adatok",
     AssetFields,
     {"Egyéb megjegyzések", "EGYEB"}},
};

// The invoices' full lists: each invoice as its one-record report lays it out.
struct TInvoiceList {
  // Head gives one block for each invoice and Items the rows under it. Both are names for TableOf;
  // no link between the records of the two tables is set here.
  std::string_view Id;
  const char* Head;
  const char* Items;
  const char* Title;
  TCaptionField Partner;
};

constexpr TInvoiceList InvoiceLists[] = {
    {"TQuickReport150",
     "In_Szamla",
     "In_Szamla_Tet",
     "Bejövő Számla Adatok",
     {"Szállító:", "SZALL"}},
    {"TQuickReport104", "Out_Szamla", "Out_Szamla_Tet", "Kimenő Számla Adatok", {"Vevő:", "VEVO"}},
};

// ---- printing values -----------------------------------------------------------------------

// The text cut to width with an ellipsis, so that a long value never runs into the next
// column.
QString Fitted(const TQRFont& font, const QString& text, double widthMM) {
  // Metrics are kept between calls, as the function runs for each printed value. The key holds
  // size and bold alone, so fonts that differ in another property, such as italic, would share one
  // entry. The map has no lock, so calls must not overlap on several threads.
  static std::map<std::pair<double, bool>, std::unique_ptr<QFontMetricsF>> metricsOf;
  auto& metrics = metricsOf[{font.Size, font.Bold}];
  if (!metrics) metrics = std::make_unique<QFontMetricsF>(QRQtFont(font, QRPdfDpi));
  // Millimetres to dots, with 25.4 mm to the inch. The metrics are made for the same resolution,
  // so both sides of the comparison are in one unit.
  const double width = widthMM * QRPdfDpi / 25.4;
  // A text that fits exactly is left whole.
  if (metrics->horizontalAdvance(text) <= width) return text;
  return metrics->elidedText(text, Qt::ElideRight, width);
}

// Turns a missing table into an exception while the report is being built, so the makers can use
// the reference without a null check.
TQvlTable& TableOf(std::string_view shortName) {
  TQvlTable* table = DataModule2().TableByShortName(shortName);
  if (!table) throw Exception("no table component " + std::string(shortName));
  return *table;
}

// A field's value item: amounts as whole numbers, flags as "Igen" or "Nem", every text
// fitted to the item's width.
TQRItem& AddValue(TQRBand& band, TDataSet& data, const char* field, QRectF rect,
                  TQRAlignment alignment = TQRAlignment::Left) {
  // The item is named after its field. Callers set size and weight on the returned reference after
  // this call, which works because the handler below looks at the font only when printing.
  TQRItem& item = band.AddDBText(std::string("QRDBText_") + field, rect, field);
  item.DataSet = &data;
  item.Alignment = alignment;
  // Checked while building: a misspelt field in one of the tables above stops the report at once
  // and not in the middle of a print.
  const TField* column = data.FindField(field);
  if (!column) throw Exception(std::string("no field ") + field);
  // Other number types keep their own format; only floating-point fields lose their decimals.
  if (column->DataType() == ftFloat) item.Decimals = 0;
  const bool flag = column->DataType() == ftBoolean;
  // The type is settled once, outside the handler. The field name is copied into it, while data is
  // held by reference and read at its current record on each print.
  item.OnPrint = [&data, flag, name = std::string(field)](TQRItem& self, QString& text) {
    if (flag)
      text = data.FieldByName(name)->AsBoolean() ? QStringLiteral("Igen") : QStringLiteral("Nem");
    // Comes after the flag's text is set, so that "Igen" and "Nem" are fitted too. The font and
    // width are the item's current ones, including changes made after AddValue returned.
    text = Fitted(self.Font, text, self.FRect.width());
  };
  return item;
}

// The caption is taken as UTF-8, which the accented titles need. Unlike a value it is not
// shortened, so it has to fit the rect given.
TQRItem& AddCaption(TQRBand& band, const std::string& name, QRectF rect, const char* caption,
                    bool bold = false, TQRAlignment alignment = TQRAlignment::Left) {
  TQRItem& item = band.AddLabel(name, rect, QString::fromUtf8(caption));
  item.Font.Bold = bold;
  item.Alignment = alignment;
  return item;
}

// Decides on right alignment. A null field, as in an address column, and an unknown field both
// give false; the unknown one is then reported by AddValue. Dates and flags count as text.
bool IsNumber(const TDataSet& data, const char* field) {
  const TField* column = field ? data.FindField(field) : nullptr;
  if (!column) return false;
  const TFieldType type = column->DataType();
  return type == ftFloat || type == ftInteger || type == ftSmallint || type == ftWord;
}

// ---- the frame -------------------------------------------------------------------------

// The page: title and subtitle (none: empty) on top of every page (or the first one only),
// the footer of print date and time, footer lines and page number on every page. Returns
// the page header.
TQRBand& AddFrame(TQuickReport& report, const char* title, const char* subtitle, bool landscape,
                  double headerHeight, bool firstPageOnly = false,
                  TFooterLines footer = TFooterLines::None) {
  // The orientation has to be set before the width is read below, or a landscape list would get
  // the lines of an upright page.
  report.SetPage(landscape);
  report.Title = QString::fromUtf8(title);
  // Leaves 20 mm of the page's width for the margins; items count their x from 0 within the rest.
  const double width = report.PageSize().width() - 20;
  TQRBand& header = report.AddBand(TQRBandType::PageHeader, headerHeight);
  header.FirstPageOnly = firstPageOnly;
  TQRItem& caption =
      AddCaption(header, "QRLabel1", QRectF(0, 1, width, 8), title, true, TQRAlignment::Center);
  caption.Font.Size = 14;
  // A null subtitle becomes an empty label, so the rule stays at the same height with or without
  // one.
  TQRItem& sub = AddCaption(header, "QRLabel5", QRectF(0, 9, width, 5), subtitle ? subtitle : "",
                            false, TQRAlignment::Center);
  sub.Font.Italic = true;
  header.AddRule("QRShape1", QRectF(0, 15, width, 0.5));

  AddReportFooter(report, width, footer);
  return header;
}

constexpr const char* FullSubtitle = "/Teljes lista/";
constexpr const char* SimpleSubtitle = "/Egyszerűsített lista/";

// ---- the claim lists -------------------------------------------------------------------------

std::unique_ptr<TQuickReport> MakeClaimList(const TClaimList& list) {
  const TClaimRegister& reg = ClaimRegister(list.Kind);
  const TClaimBlock& block = ClaimBlock(list.Kind);
  TQvlTable& head = reg.HeadTable();
  auto report = std::make_unique<TQuickReport>(std::string(list.Id));
  AddFrame(*report, list.Title, list.Full ? FullSubtitle : SimpleSubtitle, false, HeaderHeight,
           list.TitleOnFirstPage,
           list.TitleOnFirstPage ? TFooterLines::ProgramName : TFooterLines::None);

  // Counting from 10 keeps the running names clear of the fixed ones, such as QRLabel1 and
  // QRLabel5 in the header and QRLabel4 for the address.
  int labelNumber = 10;
  const auto nextLabel = [&labelNumber] { return "QRLabel" + std::to_string(labelNumber++); };
  // The heights follow from the positions below. The address ends at 35 mm, so 38 is enough for a
  // simple list; the headings of the settlements end at 50.5, hence 52 for a full one.
  TQRBand& detail = report->AddBand(TQRBandType::Detail, list.Full ? 52 : 38);
  detail.DataSet = &head;
  double y = 1;
  // In this braced list the arrays become plain pointers, so the row's length is lost and the
  // inner loop has to state the 3 itself.
  for (const auto& row : {block.Row1, block.Row2}) {
    for (int i = 0; i < 3 && row[i].Field; ++i) {
      // Cells of 62 mm at 0, 64 and 128 end exactly at 190. The value goes 4.5 mm under its
      // caption.
      const QRectF cell(i * 64.0, y, 62, 5);
      AddCaption(detail, nextLabel(), cell, row[i].Caption).Font.Size = 8;
      AddValue(detail, head, row[i].Field, cell.translated(0, 4.5)).Font.Bold = true;
    }
    // Added even when a row was cut short, so the partner's lines begin at 24 mm for every kind of
    // claim.
    y += 11;
  }
  AddCaption(detail, nextLabel(), QRectF(0, y + 1, 55, 5), block.PartnerCaption);
  AddValue(detail, head, reg.PartnerField, QRectF(58, y + 1, 132, 5)).Font.Bold = true;
  AddCaption(detail, nextLabel(), QRectF(0, y + 7, 55, 5), block.AddressCaption);
  // The text given here is a placeholder that the handler replaces at print time. The handler
  // shares one TPartnerAddresses between the rows, and between copies of itself, for as long as
  // the report keeps it.
  TQRItem& address = detail.AddLabel("QRLabel4", QRectF(58, y + 7, 132, 5), "QRLabel4");
  // QRLabel4Print: the address line of the row's own partner.
  address.OnPrint = [addresses = std::make_shared<TPartnerAddresses>(), &head,
                     field = std::string(reg.PartnerField)](TQRItem&, QString& text) {
    // Looked up at the head table's current record, so the address belongs to the claim being
    // printed and not to the one at hand when the report was built.
    text = addresses->Of(QString::fromStdString(head.FieldByName(field)->AsString()));
  };
  y += 14;

  if (list.Full) {
    // The headings sit on the detail band and so come once for each claim, not once for each
    // settlement. Their x and width repeat in the rows below and have to be changed together.
    AddCaption(detail, nextLabel(), QRectF(0, y + 1, 80, 5), "Fizetési tételek", true);
    detail.AddRule("QRShape3", QRectF(0, y + 7, 190, 0.3), TQRRuleStyle::Dashed);
    AddCaption(detail, nextLabel(), QRectF(0, y + 8.5, 50, 5), "Fizetési mód", true);
    AddCaption(detail, nextLabel(), QRectF(52, y + 8.5, 30, 5), "Dátum", true,
               TQRAlignment::Center);
    AddCaption(detail, nextLabel(), QRectF(84, y + 8.5, 36, 5), "Összeg", true,
               TQRAlignment::Center);
    AddCaption(detail, nextLabel(), QRectF(126, y + 8.5, 64, 5), "Megjegyzés", true);

    TQvlTable& settlements = reg.SettlementTable();
    // The one band here with a data table of its own: it prints a line for each settlement, while
    // its Master ties it to the claim above.
    TQRBand& rows = report->AddBand(TQRBandType::SubDetail, 5.5);
    rows.DataSet = &settlements;
    rows.Master = &detail;
    AddValue(rows, settlements, "FIZMOD", QRectF(0, 0.5, 50, 5));
    AddValue(rows, settlements, "DAT", QRectF(52, 0.5, 30, 5), TQRAlignment::Center);
    AddValue(rows, settlements, "OSSZEG", QRectF(84, 0.5, 36, 5), TQRAlignment::Center);
    AddValue(rows, settlements, "MEGJ", QRectF(126, 0.5, 64, 5));
  }

  // Has no DataSet; its values are bound to the head table and show the claim of the detail band.
  TQRBand& result = report->AddBand(TQRBandType::SubDetail, 33);
  result.Master = &detail;
  AddCaption(result, nextLabel(), QRectF(0, 2, 80, 5), "Eredmény", true);
  result.AddRule("QRShape4", QRectF(0, 8, 190, 0.3), TQRRuleStyle::Dashed);
  const TCaptionField lines[] = {
      {"Kiegyenlítve:", "KIEGY"}, {"Még fizetendő:", "MEGFIZ"}, {block.SettledCaption, "SUMKIEGY"}};
  // The three lines stand at 10, 16 and 22, which leaves at on 28; the double rule then falls at
  // 30, inside the 33 mm of the band.
  double at = 10;
  for (const TCaptionField& line : lines) {
    AddCaption(result, nextLabel(), QRectF(0, at, 55, 5), line.Caption);
    AddValue(result, head, line.Field, QRectF(58, at, 40, 5), TQRAlignment::Right).Font.Bold = true;
    at += Line;
  }
  result.AddRule("QRShape5", QRectF(0, at + 2, 190, 0.8), TQRRuleStyle::Double);
  return report;
}

// ---- the simple lists -------------------------------------------------------------------------

std::unique_ptr<TQuickReport> MakeSimpleList(const TSimpleList& list) {
  TQvlTable& table = TableOf(list.Table);
  auto report = std::make_unique<TQuickReport>(std::string(list.Id));
  // The header is 25 mm high to take the column headings, which therefore repeat at the top of
  // each page.
  TQRBand& header = AddFrame(*report, list.Title, list.Subtitle ? SimpleSubtitle : nullptr,
                             list.Landscape, ColumnsTop + 8);
  const double width = report->PageSize().width() - 20;
  header.AddRule("QRShape6", QRectF(0, ColumnsTop + 6, width, 0.3));

  TQRBand& detail = report->AddBand(TQRBandType::Detail, 5);
  detail.DataSet = &table;
  // Stays null until a column with Sum turns up, so that lists without totals, like the partners',
  // get no summary band.
  TQRBand* summary = nullptr;
  int labelNumber = 10;
  double x = 0;
  for (const TColumn& column : list.Columns) {
    const TQRAlignment alignment =
        IsNumber(table, column.Field) ? TQRAlignment::Right : TQRAlignment::Left;
    // In the partner list the address column starts at 45 + 25 = 70 and prints in 62 - 1.5 = 60.5
    // mm.
    const QRectF cell(x, 0.5, column.Width - Gap, 4.5);
    TQRItem& heading = AddCaption(header, "QRLabel" + std::to_string(labelNumber++),
                                  cell.translated(0, ColumnsTop), column.Title, true, alignment);
    heading.Font.Size = 8;
    TQRItem* value = nullptr;
    if (column.Field) {
      value = &AddValue(detail, table, column.Field, cell, alignment);
    } else {
      // The address of the row's partner, from the row itself.
      value = &detail.AddLabel("QRLabel_CIM", cell, QString());
      // This label does not come from AddValue, so it has to shorten its text itself; otherwise a
      // long address would run into the telephone number.
      value->OnPrint = [&table](TQRItem& self, QString& text) {
        text = Fitted(self.Font, TDataModule2::FormatPartnerAddress(table), self.FRect.width());
      };
    }
    value->Font.Size = 8;
    if (column.Sum) {
      // The band, its rule and its caption are made at the first total, and later ones join them.
      // The caption takes the left 40 mm, so a summed column has to start beyond that; the first
      // here starts at 106.
      if (!summary) {
        summary = &report->AddBand(TQRBandType::Summary, 9);
        summary->AddRule("QRShape7", QRectF(0, 1, width, 0.3));
        AddCaption(*summary, "QRLabel9", QRectF(0, 2.5, 40, 5), "Összesen:", true).Font.Size = 8;
      }
      // Moving the cell down by 2 puts the sum at 2.5 mm, level with the caption "Összesen:". The
      // table is passed along because the summary band has no DataSet.
      TQRItem& sum = summary->AddSum(std::string("QRExpr_") + column.Field, cell.translated(0, 2),
                                     column.Field, &table);
      sum.Decimals = 0;
      sum.Font.Size = 8;
      sum.Font.Bold = true;
    }
    // The full width, gap included; the gap was only taken off the printed cell.
    x += column.Width;
  }
  return report;
}

// ---- the full lists
// ------------------------------------------------------------------------------

// The closing rule after each record's block.
void AddClosingRule(TQuickReport& report, TQRBand& detail, double width) {
  TQRBand& close = report.AddBand(TQRBandType::SubDetail, 5);
  close.Master = &detail;
  close.AddRule("QRShape8", QRectF(0, 2, width, 0.5));
}

// Flows the fields through rows of three cells, with the memo under them.
std::unique_ptr<TQuickReport> MakeFullList(const TFullList& list) {
  TQvlTable& table = TableOf(list.Table);
  auto report = std::make_unique<TQuickReport>(std::string(list.Id));
  AddFrame(*report, list.Title, FullSubtitle, false, HeaderHeight);
  constexpr double cell = 190.0 / 3;

  // The height is not known until the fields are placed, so it starts at 0 and is set near the
  // end.
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 0);
  detail.DataSet = &table;
  int labelNumber = 10;
  int column = 0;
  double y = 1;
  for (const TBlockField& field : list.Fields) {
    // A field that does not fit in the rest of the row starts a new one, and the cells left over
    // stay empty. With two cells taken, a span of 2 gives 4 and wraps, while a span of 1 gives 3
    // and stays.
    if (column + field.Span > 3) {
      column = 0;
      y += 10;
    }
    // A field of span 2 gets 2 * 63.33 - 1.5, about 125.2 mm, and so also covers the gap between
    // its two cells.
    const QRectF rect(column * cell, y, field.Span * cell - Gap, 4.5);
    AddCaption(detail, "QRLabel" + std::to_string(labelNumber++), rect, field.Caption).Font.Size =
        8;
    AddValue(detail, table, field.Field, rect.translated(0, 4)).Font.Bold = true;
    column += field.Span;
  }
  // Passes the last row, which the loop leaves open. For the partners y goes from 61 to 72, the
  // memo starts at 76.5 and the band becomes 82 mm high.
  y += 11;
  AddCaption(detail, "QRLabel" + std::to_string(labelNumber++), QRectF(0, y, 190, 5),
             list.Text.Caption)
      .Font.Size = 8;
  detail.AddRichText(std::string("QRRichText_") + list.Text.Field, QRectF(0, y + 4.5, 190, 5),
                     list.Text.Field);
  detail.Height = y + 10;
  AddClosingRule(*report, detail, 190);
  return report;
}

// An invoice prints as four parts: its data with the item headings, the item rows, the totals and
// the closing rule. The last three are bands under the detail band.
std::unique_ptr<TQuickReport> MakeInvoiceList(const TInvoiceList& list) {
  TQvlTable& head = TableOf(list.Head);
  TQvlTable& items = TableOf(list.Items);
  auto report = std::make_unique<TQuickReport>(std::string(list.Id));
  AddFrame(*report, list.Title, FullSubtitle, false, HeaderHeight);

  TQRBand& detail = report->AddBand(TQRBandType::Detail, 0);
  detail.DataSet = &head;
  int labelNumber = 10;
  const auto nextLabel = [&labelNumber] { return "QRLabel" + std::to_string(labelNumber++); };
  const TCaptionField partnerLines[] = {
      list.Partner, {"Adószám:", "ADOSZ"}, {"Bankszámla szám:", "BANKSZLA"}};
  double y = 1;
  // The partner's name, tax number and bank account stand at 1, 7 and 13, and the address line
  // follows at 19.
  for (const TCaptionField& line : partnerLines) {
    AddCaption(detail, nextLabel(), QRectF(0, y, 40, 5), line.Caption);
    AddValue(detail, head, line.Field, QRectF(42, y, 148, 5)).Font.Bold = true;
    y += Line;
  }
  AddCaption(detail, nextLabel(), QRectF(0, y, 40, 5), "Cím:");
  TQRItem& address = detail.AddLabel("QRLabel_CIM", QRectF(42, y, 148, 5), QString());
  address.Font.Bold = true;
  // Joins four fields of the invoice record itself with single spaces, while the claim lists look
  // the address up by partner. The fields are read at print time, so each invoice shows its own.
  address.OnPrint = [&head](TQRItem&, QString& text) {
    const auto field = [&head](const char* name) {
      return QString::fromStdString(head.FieldByName(name)->AsString());
    };
    text = field("IRSZ") + " " + field("TELEP") + " " + field("UTCA") + " " + field("HAZSZ");
  };
  y += Line;
  detail.AddRule("QRShape3", QRectF(0, y + 1, 190, 0.3), TQRRuleStyle::Dashed);
  y += 3;
  const TCaptionField dates[2][4] = {{{"Számla száma", "SZLASZ"},
                                      {"Számla kelte", "SZLAKELET"},
                                      {"Teljesítés kelte", "TKELET"},
                                      {"Fizetési határidő", "FIZHI"}},
                                     {{"Fizetés módja", "FIZMOD"},
                                      {"Rendelés szám", "RENDSZAM"},
                                      {"Szállítólevél szám", "SZLEVSZ"},
                                      {"Kereskedő azonosító", "KERESKAZ"}}};
  for (const auto& row : dates) {
    // Four cells here, not three: they start 47.5 mm apart and are 46 mm wide, so the last ends at
    // 188.5. Captions and values take 11 mm a row, as in the claim blocks.
    for (int i = 0; i < 4; ++i) {
      const QRectF cell(i * 47.5, y, 46, 5);
      AddCaption(detail, nextLabel(), cell, row[i].Caption).Font.Size = 8;
      AddValue(detail, head, row[i].Field, cell.translated(0, 4.5)).Font.Bold = true;
    }
    y += 11;
  }
  AddCaption(detail, nextLabel(), QRectF(0, y + 1, 80, 5), "Számla tételek", true);
  detail.AddRule("QRShape4", QRectF(0, y + 7, 190, 0.3));
  struct TItemColumn {
    const char* Heading;
    const char* Field;
    double X, W;
  };
  // Positions are written out, not added up, so a changed width does not move the columns after
  // it. Each X has to stay beyond the end of the column before; the last one ends at 171 + 19 =
  // 190.
  static constexpr TItemColumn columns[] = {
      {"T. sz.", "TETSZ", 0, 10},  {"Cikkszám", "CIKKSZ", 12, 22}, {"Megnevezés", "MEGNEV", 36, 46},
      {"Menny.", "MENNY", 84, 14}, {"Egys. ár", "EGYSAR", 99, 20}, {"Nettó ár", "NETTAR", 120, 20},
      {"ÁFA %", "AFASZ", 141, 11}, {"ÁFA", "AFA", 153, 17},        {"Bruttó ár", "BRAR", 171, 19}};
  TQRBand& rows = report->AddBand(TQRBandType::SubDetail, 5.5);
  rows.DataSet = &items;
  rows.Master = &detail;
  for (const TItemColumn& column : columns) {
    // The type comes from the items table, not from the invoice's head, and sets the heading and
    // the value alike.
    const bool number = IsNumber(items, column.Field);
    const TQRAlignment alignment = number ? TQRAlignment::Right : TQRAlignment::Left;
    // The heading goes to the detail band and the value to the row band. The reference to detail
    // is still used after another band was added, so AddBand must leave earlier bands in place.
    AddCaption(detail, nextLabel(), QRectF(column.X, y + 8.5, column.W, 5), column.Heading, true,
               alignment)
        .Font.Size = 8;
    AddValue(rows, items, column.Field, QRectF(column.X, 0.5, column.W, 5), alignment).Font.Size =
        8;
  }
  // y is 50 by now, the headings end at 63.5 and the band closes at 64, right above the first
  // item.
  detail.Height = y + 14;

  TQRBand& totals = report->AddBand(TQRBandType::SubDetail, 26);
  totals.Master = &detail;
  AddCaption(totals, nextLabel(), QRectF(0, 2, 80, 5), "Számla végösszege", true);
  totals.AddRule("QRShape5", QRectF(0, 8, 190, 0.3));
  const TCaptionField sums[] = {
      {"Nettó össz.:", "SUMNETT"}, {"ÁFA össz.:", "SUMAFA"}, {"Bruttó össz.:", "SUMBR"}};
  double at = 9.5;
  for (const TCaptionField& sum : sums) {
    AddCaption(totals, nextLabel(), QRectF(110, at, 35, 5), sum.Caption);
    // The totals are fields stored with the invoice, printed as they are; they are not summed from
    // the item rows.
    AddValue(totals, head, sum.Field, QRectF(146, at, 44, 5), TQRAlignment::Right).Font.Bold = true;
    at += Line;
  }
  AddClosingRule(*report, detail, 190);
  return report;
}

// Taking the array by reference lets the compiler supply its length. The first match wins, and
// null tells the caller to try the next table. The result points into the constant table and is
// not to be freed.
template <typename T, size_t N> const T* FindList(const T (&lists)[N], std::string_view id) {
  for (const T& list : lists)
    if (list.Id == id) return &list;
  return nullptr;
}

} // namespace

// Gathered once, on the first call, in the order in which MakeListReport searches the tables. The
// views point at string literals, so they stay valid; a new list gets its id here simply by its
// row in a table.
const std::vector<std::string_view>& ListReportIds() {
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> all;
    for (const auto& list : ClaimLists)
      all.push_back(list.Id);
    for (const auto& list : SimpleLists)
      all.push_back(list.Id);
    for (const auto& list : FullLists)
      all.push_back(list.Id);
    for (const auto& list : InvoiceLists)
      all.push_back(list.Id);
    return all;
  }();
  return ids;
}

// An id has to be unique across the four tables, since the first one holding it decides the
// layout. The caller owns the report. An unknown id, a missing table and a missing field each end
// in an exception.
std::unique_ptr<TQuickReport> MakeListReport(std::string_view id) {
  if (const TClaimList* list = FindList(ClaimLists, id)) return MakeClaimList(*list);
  if (const TSimpleList* list = FindList(SimpleLists, id)) return MakeSimpleList(*list);
  if (const TFullList* list = FindList(FullLists, id)) return MakeFullList(*list);
  if (const TInvoiceList* list = FindList(InvoiceLists, id)) return MakeInvoiceList(*list);
  throw Exception("no list report " + std::string(id));
}

// The id is copied into a string, because the caller's view may be gone when the report is opened.
// It is not checked here: an unknown one raises its exception at the showing, from MakeListReport.
void RegisterListReport(std::string_view id) {
  Reports::Register(id, [name = std::string(id)](bool modal) {
    const std::unique_ptr<TQuickReport> report = MakeListReport(name);
    if (modal)
      report->PreviewModal();
    else
      report->Preview();
  });
}
