/*
 * Builds the overviews' printable reports in code, band by band, and picks one by its id.
 * MakeOverviewReport sends the id to one of four makers, for contacts, invoices, registers and
 * claims, which turn short lists of captions and field names into labels and data texts placed in
 * millimetres. The bands are bound to the data module's own tables, so a report works on their
 * present state and must not outlive them. Some labels are left empty, to be filled by name before
 * printing. RegisterOverviewPreview offers the same reports for preview.
 */
#include "OverviewReports.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "OverviewForm.h"
#include "ProgramData.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "ReportFrame.h"
#include "SysExceptions.h"
#include "Variants.h"

#include <span>
#include <utility>

namespace {

constexpr double Width = ReportWidth;
// Most items are 5 mm high, so this step leaves 1 mm between lines. Fixed band heights depend on
// it: the result and totals bands start their three lines at 11 and end at 11 + 3 * 6 = 29, within
// their 30 mm. A larger step needs taller bands.
constexpr double Line = 6; // one line of a field, mm

// The caption comes first and the field second, the reverse of the grid columns' order. Both are
// plain strings, so a swapped pair compiles.
struct TField_ {
  const char* Label;
  const char* Field; // nullptr: the address label QRLabel4
};

// The height is fixed at 5 mm. The returned reference is the item in the band, so a caller can go
// on to change it, as the invoice does with the font size.
TQRItem& AddHeading(TQRBand& band, const std::string& name, double x, double y, double w,
                    const QString& text, TQRAlignment alignment = TQRAlignment::Left) {
  TQRItem& item = band.AddLabel(name, QRectF(x, y, w, 5), text);
  item.Font.Bold = true;
  item.Alignment = alignment;
  return item;
}

// A flag as the reports print it.
void PrintAsYesNo(TQRItem& item, TDataSet& data) {
  // The text is worked out at print time from the row then current, and replaces the text passed
  // in. The field name is captured by value but the data set by reference, so the table must live
  // as long as the report.
  item.OnPrint = [&data, field = item.FieldName](TQRItem&, QString& text) {
    text = FlagText(data.FieldByName(field)->AsBoolean());
  };
}

// FindField is tested before its type is read, so a field the table lacks counts as no amount
// instead of failing. The answer depends on the table's fields as they are when the report is
// built.
bool IsAmount(const TDataSet& data, const char* field) {
  return data.FindField(field) && data.FindField(field)->DataType() == ftFloat;
}

// Label and value lines; a value named nullptr is the address label QRLabel4.
double AddFieldLines(TQRBand& band, TDataSet& data, std::span<const TField_> fields, double top,
                     int& labelNumber) {
  // Returns the top of the line after the last one, from which the caller goes on. Six fields from
  // top 2 end with y at 2 + 6 * 6 = 38.
  double y = top;
  for (const TField_& field : fields) {
    // The counter belongs to the caller, which can go on numbering after the fields. Six fields
    // starting at 10 take QRLabel10 to QRLabel15, and the claim's result captions then continue
    // with QRLabel16.
    band.AddLabel("QRLabel" + std::to_string(labelNumber++), QRectF(0, y, 55, 5),
                  QString::fromUtf8(field.Label));
    // The address is no field of the table, so its label starts empty and PrintRecordOn sets the
    // caption through the name QRLabel4. Renaming it here breaks that lookup. A list should hold
    // one such entry at most, as the name is fixed.
    if (!field.Field) {
      band.AddLabel("QRLabel4", QRectF(58, y, Width - 58, 5), QString());
    } else {
      TQRItem& value = band.AddDBText(std::string("QRDBText_") + field.Field,
                                      QRectF(58, y, Width - 58, 5), field.Field);
      // Amounts print without decimals and flags through FlagText. A misspelt field name matches
      // neither test and passes here without an error.
      if (IsAmount(data, field.Field)) value.Decimals = 0;
      if (data.FindField(field.Field) && data.FindField(field.Field)->DataType() == ftBoolean)
        PrintAsYesNo(value, data);
    }
    y += Line;
  }
  return y;
}

// Head and Settlements are short names that TableOf resolves, not captions. The makers fill this
// struct by position, and Title and Result are both plain strings, so keep the order of the
// members.
struct TClaimReport {
  const char* Title;
  std::string_view Head;
  std::string_view Settlements;
  std::span<const TField_> Fields;
  const char* Result; // the caption of SUMKIEGY
};

// The last entry of each claim list has no field and becomes the address label. The number of
// entries also sets the height of the claim's detail band, so a new line needs no other change
// there.
constexpr TField_ ReceivableFields[] = {
    {"Számla száma", "SZLASZ"},  {"Számla kelte", "SZLAKELET"}, {"Fizetési határidő", "FIZHI"},
    {"Fizetés módja", "FIZMOD"}, {"Bruttó végösszeg", "SUMBR"}, {"ÁFA végösszeg", "SUMAFA"},
    {"Vevő:", "VEVO"},           {"Vevő címe:", nullptr}};
constexpr TField_ PayableFields[] = {{"Számla száma", "SZLASZ"},     {"Számla kelte", "SZLAKELET"},
                                     {"Fizetési határidő", "FIZHI"}, {"Fizetés módja", "FIZMOD"},
                                     {"Bruttó végösszeg", "SUMBR"},  {"ÁFA végösszeg", "SUMAFA"},
                                     {"Szállító:", "SZALL"},         {"Szállító címe:", nullptr}};
// This list has a contract number in place of the due date and payment method of the two lists
// above, so it has seven lines and a detail band 6 mm lower than theirs.
constexpr TField_ PerformanceFields[] = {
    {"Számla száma", "SZLASZ"},    {"Számla kelte", "SZLAKELET"}, {"Szerződés szám", "SZERZSZAM"},
    {"Bruttó végösszeg", "SUMBR"}, {"ÁFA végösszeg", "SUMAFA"},   {"Partner:", "PARTNER"},
    {"Partner címe:", nullptr}};
constexpr TField_ OtherClaimFields[] = {{"Bizonylat száma", "BIZONYLAT"},
                                        {"Bizonylat kelte", "KELT"},
                                        {"Megnevezés", "MEGNEV"},
                                        {"Érték", "ERTEK"},
                                        {"Címzett / Kedvezményezett:", "CIMZ_KEDV_NEV"},
                                        {"Cím:", nullptr}};

// Turns a missing table into an exception that names it, so the makers can bind the result without
// a null test. The table stays the data module's; the reference gives no ownership.
TQvlTable& TableOf(std::string_view shortName) {
  TQvlTable* table = DataModule2().TableByShortName(shortName);
  if (!table) throw Exception("no table component " + std::string(shortName));
  return *table;
}

// A claim: its fields, the settlement headings and rows (printed also when there are
// none), then the result block once.
std::unique_ptr<TQuickReport> MakeClaimReport(const std::string& id, const TClaimReport& spec) {
  auto report = std::make_unique<TQuickReport>(id);
  AddReportFrame(*report, QString::fromUtf8(spec.Title));
  TQvlTable& head = TableOf(spec.Head);
  TQvlTable& settlements = TableOf(spec.Settlements);

  int labelNumber = 10;
  const double fieldsHeight = double(spec.Fields.size()) * Line;
  // The 20 mm cover what surrounds the fields: 2 above, 3 below, then headings that start 8 lower
  // and are 5 high, 18 in all. With six fields the band is 56 mm high and the column headings end
  // at 54.
  TQRBand& detail = report->AddBand(TQRBandType::Detail, fieldsHeight + 20);
  detail.DataSet = &head;
  double y = AddFieldLines(detail, head, spec.Fields, 2, labelNumber) + 3;
  AddHeading(detail, "QRLabel5", 0, y, 80, "Fizetési tételek");
  detail.AddRule("QRShape3", QRectF(0, y + 6, Width, 0.3));
  AddHeading(detail, "QRLabel6", 0, y + 8, 50, "Fizetési mód");
  AddHeading(detail, "QRLabel7", 52, y + 8, 30, "Dátum");
  AddHeading(detail, "QRLabel8", 84, y + 8, 36, "Összeg", TQRAlignment::Right);
  AddHeading(detail, "QRLabel9", 126, y + 8, 64, "Megjegyzés");

  // Bands of the same master are added in the order they are to print, settlements before the
  // result. The x positions and widths repeat those of the headings above, so move both together.
  TQRBand& rows = report->AddBand(TQRBandType::SubDetail, Line);
  rows.DataSet = &settlements;
  rows.Master = &detail;
  // A claim with no settlements still gets this band, so its headings are followed by an empty row
  // and not directly by the result.
  rows.PrintIfEmpty = true;
  rows.AddDBText("QRDBText_FIZMOD", QRectF(0, 0.5, 50, 5), "FIZMOD");
  rows.AddDBText("QRDBText_DAT", QRectF(52, 0.5, 30, 5), "DAT");
  TQRItem& amount = rows.AddDBText("QRDBText_OSSZEG", QRectF(84, 0.5, 36, 5), "OSSZEG");
  amount.Decimals = 0;
  amount.Alignment = TQRAlignment::Right;
  rows.AddDBText("QRDBText_MEGJ", QRectF(126, 0.5, 64, 5), "MEGJ");

  // This band gets no data set of its own, unlike the settlement rows. That makes it print once
  // for the claim instead of once for a settlement.
  TQRBand& result = report->AddBand(TQRBandType::SubDetail, 30);
  result.Master = &detail;
  AddHeading(result, "QRLabel20", 0, 3, 80, "Eredmény");
  result.AddRule("QRShape4", QRectF(0, 9, Width, 0.3));
  const std::pair<const char*, const char*> lines[] = {
      {"Kiegyenlítve:", "KIEGY"}, {"Még fizetendő:", "MEGFIZ"}, {spec.Result, "SUMKIEGY"}};
  double at = 11;
  for (const auto& [caption, field] : lines) {
    result.AddLabel("QRLabel" + std::to_string(labelNumber++), QRectF(0, at, 55, 5),
                    QString::fromUtf8(caption));
    TQRItem& value =
        result.AddDBText(std::string("QRDBText_") + field, QRectF(58, at, 40, 5), field);
    // The sums are fields of the claim, not of the settlements, and the band has no data set to
    // supply them, so the head has to be named on the item itself.
    value.DataSet = &head;
    value.Alignment = TQRAlignment::Right;
    // SUMKIEGY is a flag in spite of its name and prints as yes or no. The other two are amounts
    // and lose their decimals.
    if (std::string_view(field) == "SUMKIEGY")
      PrintAsYesNo(value, head);
    else
      value.Decimals = 0;
    at += Line;
  }
  return report;
}

// One record's fields, label beside value, then a described memo printed as rich text
// (none without a memo field); a list report prints every record so.
struct TContactReport {
  // MemoCaption and MemoField go together: a field without a caption would pass a null pointer to
  // fromUtf8 and print a memo with no heading. Leaving both out gives the list form.
  const char* Id;
  const char* Title;
  TQvlTable* Table;
  std::span<const TField_> Fields;
  const char* MemoCaption = nullptr;
  const char* MemoField = nullptr;
};

std::unique_ptr<TQuickReport> MakeContactReport(const TContactReport& spec) {
  auto report = std::make_unique<TQuickReport>(spec.Id);
  AddReportFrame(*report, QString::fromUtf8(spec.Title));
  // With a memo, 2 mm above the fields, 2 below, 6 for the caption and 5 for the text make 15 of
  // the 16. The partner's 19 fields give a band of 19 * 6 + 16 = 130 mm.
  const double memoHeight = spec.MemoField ? 16 : 4;
  TQRBand& detail = report->AddBand(TQRBandType::Detail, spec.Fields.size() * Line + memoHeight);
  detail.DataSet = spec.Table;
  int labelNumber = 10;
  const double y = AddFieldLines(detail, *spec.Table, spec.Fields, 2, labelNumber) + 2;
  // The fields are complete at this point, so a report without a memo ends here and MemoCaption is
  // not read.
  if (!spec.MemoField) return report;
  detail.AddLabel("QRLabel40", QRectF(0, y, Width, 5), QString::fromUtf8(spec.MemoCaption));
  detail.AddRichText("QRRichText1", QRectF(0, y + 6, Width, 5), spec.MemoField);
  return report;
}

std::unique_ptr<TQuickReport> MakePartnerReport() {
  // The postal code is IRSZAM in this table but IRSZ in the address book, one reason the two lists
  // can't be merged. The 19 captions take QRLabel10 to QRLabel28, clear of the memo's QRLabel40.
  static constexpr TField_ fields[] = {{"Név:", "NEV"},          {"Típus:", "TIP"},
                                       {"Ir. szám:", "IRSZAM"},  {"Település:", "TELEP"},
                                       {"Utca:", "UTCA"},        {"Ház szám:", "HAZSZ"},
                                       {"Telefon:", "TEL"},      {"Fax:", "FAX"},
                                       {"E-mail:", "EMAIL"},     {"Internet:", "WWW"},
                                       {"Egyéb - A:", "EA"},     {"Egyéb - B:", "EB"},
                                       {"Egyéb - C:", "EC"},     {"Ügyintéző:", "UINT"},
                                       {"Külf.-i cím:", "KCIM"}, {"Bankszámla szám:", "BSZLA"},
                                       {"Adószám:", "ADOSZ"},    {"EU Adószám:", "EUADOSZ"},
                                       {"Ország:", "ORSZ"}};
  return MakeContactReport({"TQuickReport96", "Tárolt Partner Adat", DataModule2().tbl_Partner,
                            fields, "Megjegyzések /Leírások/:", "MEGJ"});
}

// Shared by the single record's report and the list. The first adds the memo and gets 13 * 6 + 16
// = 94 mm a record, the second leaves it out and gets 82.
constexpr TField_ AddressBookFields[] = {
    {"Név:", "NEV"},      {"Típus:", "TIP"},      {"Ir. szám:", "IRSZ"}, {"Település:", "TELEP"},
    {"Utca:", "UTCA"},    {"Ház szám:", "HAZSZ"}, {"Telefon:", "TEL"},   {"Fax:", "FAX"},
    {"E-mail:", "EMAIL"}, {"Internet:", "WWW"},   {"Egyéb - A:", "EA"},  {"Egyéb - B:", "EB"},
    {"Egyéb - C:", "EC"}};

// Items is the item table itself, while the head table does not appear: the head's values reach
// the report as label captions. ItemPoints also decides the height of the item rows.
struct TInvoiceReport {
  const char* Id;
  const char* Title;
  const char* Partner; // the caption of QRLabel3
  TQvlTable* Items;
  TPageFrame Frame;
  double ItemPoints; // the size of the item headings and rows
};

// The invoice: labels the caller fills, the item rows (printed also when there are none),
// then the totals once.
std::unique_ptr<TQuickReport> MakeInvoiceReport(const TInvoiceReport& spec) {
  auto report = std::make_unique<TQuickReport>(spec.Id);
  AddReportFrame(*report, QString::fromUtf8(spec.Title), spec.Frame);
  // The contents end at 69 of the 74 mm: four partner lines to 26, a rule at 27, two blocks of 12
  // from 30 to 54, then the items' heading, its rule at 62 and the column headings from 64. A line
  // added above pushes all of these down.
  TQRBand& detail = report->AddBand(TQRBandType::Detail, 74);
  // The second member is the name of the value label, not a field. These labels stay empty until
  // filled, so their names are a contract with the code that prints an invoice and must not change
  // here alone.
  const std::pair<const char*, const char*> partnerLines[] = {{spec.Partner, "QRLabel3"},
                                                              {"Adószám:", "QRLabel7"},
                                                              {"Bankszámla szám:", "QRLabel8"},
                                                              {"Cím:", "QRLabel9"}};
  double y = 2;
  // Captions are numbered from 60 to stay clear of the fixed names, which go up to QRLabel49. Four
  // partner lines, eight headings, nine columns and three sums use 60 to 83.
  int labelNumber = 60;
  for (const auto& [caption, label] : partnerLines) {
    detail.AddLabel("QRLabel" + std::to_string(labelNumber++), QRectF(0, y, 40, 5),
                    QString::fromUtf8(caption));
    detail.AddLabel(label, QRectF(42, y, Width - 42, 5), QString()).Font.Bold = true;
    y += Line;
  }
  detail.AddRule("QRShape3", QRectF(0, y + 1, Width, 0.3), TQRRuleStyle::Dashed);
  y += 4;
  const char* headings[2][4] = {
      {"Számla száma", "Számla kelte", "Teljesítés kelte", "Fizetési határidő"},
      {"Fizetés módja", "Rendelés szám", "Szállítólevél szám", "Kereskedő azonosító"}};
  // The layout matches headings cell by cell: values[1][2], QRLabel25, stands under "Szállítólevél
  // szám". Moving a heading means moving its label name too.
  const char* values[2][4] = {{"QRLabel15", "QRLabel16", "QRLabel17", "QRLabel18"},
                              {"QRLabel23", "QRLabel24", "QRLabel25", "QRLabel26"}};
  for (int block = 0; block < 2; ++block) {
    for (int i = 0; i < 4; ++i) {
      detail.AddLabel("QRLabel" + std::to_string(labelNumber++), QRectF(i * 47.5, y, 46, 5),
                      QString::fromUtf8(headings[block][i]));
      detail.AddLabel(values[block][i], QRectF(i * 47.5, y + 5, 46, 5), QString()).Font.Bold = true;
    }
    y += 12;
  }
  AddHeading(detail, "QRLabel30", 0, y + 2, 80, "Számla tételek");
  detail.AddRule("QRShape4", QRectF(0, y + 8, Width, 0.3));
  struct TColumn_ {
    const char* Heading;
    const char* Field;
    double X, W;
    bool Right;
  };
  // One list drives both the headings and the item rows, which keeps them aligned. X and W are
  // millimetres and the last column ends at 171 + 19 = 190, a fixed figure that does not follow
  // Width if ReportWidth changes.
  static constexpr TColumn_ columns[] = {
      {"T. sz.", "TETSZ", 0, 10, true},        {"Cikkszám", "CIKKSZ", 12, 22, false},
      {"Megnevezés", "MEGNEV", 36, 46, false}, {"Menny.", "MENNY", 84, 14, true},
      {"Egys. ár", "EGYSAR", 99, 20, true},    {"Nettó ár", "NETTAR", 120, 20, true},
      {"ÁFA %", "AFASZ", 141, 11, true},       {"ÁFA", "AFA", 153, 17, true},
      {"Bruttó ár", "BRAR", 171, 19, true}};
  for (const TColumn_& column : columns)
    AddHeading(detail, "QRLabel" + std::to_string(labelNumber++), column.X, y + 10, column.W,
               QString::fromUtf8(column.Heading),
               column.Right ? TQRAlignment::Right : TQRAlignment::Left)
        .Font.Size = spec.ItemPoints;

  // Text of 8 points gets rows of 5 mm, text of 10 points rows of 6. The values start at 0.5 and
  // are 4.5 high, so they just fit the lower row.
  TQRBand& items = report->AddBand(TQRBandType::SubDetail, spec.ItemPoints < 10 ? 5 : Line);
  items.DataSet = spec.Items;
  items.Master = &detail;
  // An invoice without items keeps an empty row between the column headings and the totals.
  items.PrintIfEmpty = true;
  for (const TColumn_& column : columns) {
    TQRItem& value = items.AddDBText(std::string("QRDBText_") + column.Field,
                                     QRectF(column.X, 0.5, column.W, 4.5), column.Field);
    value.Alignment = column.Right ? TQRAlignment::Right : TQRAlignment::Left;
    value.Font.Size = spec.ItemPoints;
  }

  // As in the claim report, a band under the detail without a data set prints once, after the item
  // rows. Its sums are empty labels to be filled by name, not added up from the rows.
  TQRBand& totals = report->AddBand(TQRBandType::SubDetail, 30);
  totals.Master = &detail;
  AddHeading(totals, "QRLabel40", 0, 3, 80, "Számla végösszege");
  totals.AddRule("QRShape5", QRectF(0, 9, Width, 0.3));
  const std::pair<const char*, const char*> sums[] = {
      {"Nettó össz.:", "QRLabel45"}, {"ÁFA össz.:", "QRLabel47"}, {"Bruttó össz.:", "QRLabel49"}};
  double at = 11;
  for (const auto& [caption, label] : sums) {
    totals.AddLabel("QRLabel" + std::to_string(labelNumber++), QRectF(110, at, 35, 5),
                    QString::fromUtf8(caption));
    TQRItem& value = totals.AddLabel(label, QRectF(146, at, 44, 5), QString());
    value.Alignment = TQRAlignment::Right;
    value.Font.Bold = true;
    at += Line;
  }
  return report;
}

// ---- the single-table registers: every record that passes the table's filter ----------

// One piece of a register's detail band, in order: a field (caption over value), a rule
// across the band, a picture frame or a rich text under its caption.
enum class TPiece { Field, Rule, Picture, RichText };

// The defaults let a rule be written with its kind alone and keep both strings non-null. The order
// kind, caption, field is what F and the braced picture and text entries rely on.
struct TReportPiece {
  TPiece Kind;
  const char* Caption = "";
  const char* Field = "";
};

// PerLine must be at least 1, as the column width is Width divided by it. BandHeight is not
// derived from Pieces, so a longer list needs its sum checked by hand.
struct TRegisterReport {
  const char* Id;
  const char* Title;
  std::string_view Table;
  double BandHeight; // mm; a band of a page's height prints one record a page
  int PerLine;       // fields side by side
  std::span<const TReportPiece> Pieces;
};

// Caption first, then field; both are plain strings, so the compiler won't catch a swap.
constexpr TReportPiece F(const char* caption, const char* field) {
  return {TPiece::Field, caption, field};
}
constexpr TReportPiece Rule{TPiece::Rule};

constexpr TReportPiece FormPieces[] = {F("Sorszám", "SORSZ"),
                                       F("Nyomtatvány neve", "NY_NEV"),
                                       F("Számjel", "NY_SZAMJEL"),
                                       F("Sorszám - tól", "NY_SORSZ_TOL"),
                                       F("Sorszám - ig", "NY_SORSZ_IG"),
                                       F("Beszerzés kelte", "BESZKELT"),
                                       F("Beszerzési bizonylat", "BESZBIZSZ"),
                                       F("Haszn. vétel k.", "HVETKELT"),
                                       F("Felhaszn. kelte", "FELHKELT"),
                                       F("Kiselejtezés k.", "KISKELT"),
                                       F("Sztornózva", "STORNVA")};
// The order is the layout. Nine fields in twos leave the last line half full, and the picture then
// starts below it. Picture and text items get fixed names, so a list should hold no more than one
// of each.
constexpr TReportPiece ProductPieces[] = {F("Megnevezés", "MEGNEV"),
                                          F("Típus", "TIP"),
                                          F("Gyártó", "GYARTO"),
                                          F("Egyéb", "EGYEB"),
                                          F("Ut. besz.-i ár", "BAR"),
                                          F("Akt. készlet", "AKTK"),
                                          F("Ut. r.-i t. sz.", "RTTSZ"),
                                          F("Készlet érték", "KERT"),
                                          F("K. ért. sz. d.", "KERTDAT"),
                                          {TPiece::Picture, "Fotó:", "FOTO"},
                                          {TPiece::RichText, "Leírás:", "LEIRAS"}};
constexpr TReportPiece RegistryPieces[] = {F("Iktatószám", "ISZ"),
                                           F("Cím", "CIM"),
                                           F("Tárgy", "TARGY"),
                                           F("Típus", "TIP"),
                                           F("Hivatkozási szám", "HIVSZ"),
                                           F("Partner", "PARTNER"),
                                           F("Kapja még", "KMEG"),
                                           F("Irány", "IRANY"),
                                           F("Érkezés módja", "ERKMOD"),
                                           F("Érkezés dátuma", "ERKDAT"),
                                           F("Előzmény", "ELOZMENY"),
                                           F("Továbbítás módja", "TOVMOD"),
                                           F("Továbbítás dátuma", "TOVDAT"),
                                           F("Keresőszó", "KSZO"),
                                           F("Megőrzési idő", "MIDO"),
                                           F("Dosszié", "DOSSZ"),
                                           F("Sztornózva", "STORNO"),
                                           {TPiece::RichText, "Egyéb:", "EGYEB"}};
// The rules split the fields into three groups, and each one also ends a half-filled line: nine
// fields, then three, then one, all odd numbers in lines of two.
constexpr TReportPiece AssetPieces[] = {F("Sorszám", "SORSZ"),
                                        F("Leltári szám", "LELTSZ"),
                                        F("Megnevezés", "MEGNEV"),
                                        F("Típus", "TIP"),
                                        F("Beszerzési bizonylat", "BESZBIZ"),
                                        F("Beszerzés kelte", "BESZKELT"),
                                        F("Beszerzési érték", "BESZERT"),
                                        F("Felhasználás helye", "FELHH"),
                                        F("Használatba vétel kelte", "HVETKELT"),
                                        Rule,
                                        F("Kivezetés dátuma", "KIVEZDAT"),
                                        F("Kivezetéskori érték", "KIVERT"),
                                        F("Kivezetés oka", "KIVOK"),
                                        Rule,
                                        F("Sztornózva", "STORNVA"),
                                        {TPiece::RichText, "Egyéb megjegyzések", "EGYEB"}};

constexpr TRegisterReport RegisterReports[] = {
    {"TQuickReport126", "Tárolt Szigorú Számadású Nyomtatvány Adatai", "Szig_sz_ny", 53, 4,
     FormPieces},
    {"TQuickReport130", "Tárolt Termék Adatai", "Termek", 254, 2, ProductPieces},
    {"TQuickReport139", "Tárolt Iktatás Adatai", "Iktatas", 252, 2, RegistryPieces},
    {"TQuickReport340", "Tárolt Kisértékű Tárgyi Eszköz Adatai", "TE_Kisert", 254, 2, AssetPieces}};

// Compares the text of the ids, not pointers. The result points into the constant array and stays
// valid; nullptr means the id belongs to another kind of report, and MakeOverviewReport then tries
// the claims.
const TRegisterReport* RegisterReportOf(std::string_view id) {
  for (const TRegisterReport& spec : RegisterReports)
    if (id == spec.Id) return &spec;
  return nullptr;
}

// The pieces in reading order: fields in lines of PerLine, each caption over its value; a
// rule, the picture frame (174 by 43 mm) and a rich text each on lines of their own.
std::unique_ptr<TQuickReport> MakeRegisterReport(const TRegisterReport& spec) {
  auto report = std::make_unique<TQuickReport>(spec.Id);
  AddReportFrame(*report, QString::fromUtf8(spec.Title), TPageFrame::TitleOnEveryPage);
  TQvlTable& table = TableOf(spec.Table);
  TQRBand& detail = report->AddBand(TQRBandType::Detail, spec.BandHeight);
  detail.DataSet = &table;
  const double column = Width / spec.PerLine;
  const double fieldHeight = 11;
  double y = 2;
  int onLine = 0;
  int labelNumber = 10;
  // Moves down only when something stands on the current line. After a full line onLine is 0
  // again, so the call made by a following rule, picture or text adds no second gap.
  auto endLine = [&] {
    if (onLine) y += fieldHeight;
    onLine = 0;
  };
  // The reference return type is needed: a plain auto would return a copy of the label, and the
  // bold set by the callers would not reach the one in the band.
  auto caption = [&](double x, double at, double w, const char* text) -> TQRItem& {
    return detail.AddLabel("QRLabel" + std::to_string(labelNumber++), QRectF(x, at, w, 5),
                           QString::fromUtf8(text));
  };
  int ruleNumber = 3;
  for (const TReportPiece& piece : spec.Pieces) {
    switch (piece.Kind) {
    // The braces are needed because x and value are initialized here, and the jump to a later case
    // may not pass over them. With PerLine 4, the sixth field has onLine 1 and stands at x = Width
    // / 4, y = 2 + 11 = 13.
    case TPiece::Field: {
      const double x = onLine * column;
      caption(x, y, column - 2, piece.Caption).Font.Bold = true;
      TQRItem& value = detail.AddDBText(std::string("QRDBText_") + piece.Field,
                                        QRectF(x, y + 5, column - 2, 5), piece.Field);
      if (IsAmount(table, piece.Field)) value.Decimals = 0;
      if (table.FindField(piece.Field) && table.FindField(piece.Field)->DataType() == ftBoolean)
        PrintAsYesNo(value, table);
      // Counts the field just placed and closes the line when it is full. Eleven fields in fours
      // stand at y 2, 13 and 24, the last line holding three.
      if (++onLine == spec.PerLine) endLine();
      break;
    }
    case TPiece::Rule:
      endLine();
      detail.AddRule("QRShape" + std::to_string(ruleNumber++), QRectF(0, y, Width, 0.3));
      y += 2;
      break;
    // The frame takes 7 + 43 = 50 mm and the step of 52 leaves 2 below it. In the product report
    // the fields end at 57, so the caption is at 58, the picture at 64 and the next piece starts
    // from 109.
    case TPiece::Picture:
      endLine();
      caption(0, y + 1, Width, piece.Caption).Font.Bold = true;
      detail.AddImage("QRDBImage1", QRectF(0, y + 7, 174, 43), piece.Field);
      y += 52;
      break;
    // The step of 13 covers a caption and a text of 5 mm, so a piece placed after a rich text
    // would not allow for a longer one. In the lists above the text comes last.
    case TPiece::RichText:
      endLine();
      caption(0, y + 1, Width, piece.Caption).Font.Bold = true;
      detail.AddRichText("QRRichText1", QRectF(0, y + 7, Width, 5), piece.Field);
      y += 13;
      break;
    }
  }
  return report;
}

} // namespace

// Ids are matched exactly and an unknown one throws, so the result is never null. Contact and
// invoice reports take their tables straight from the data module; registers and claims look them
// up by short name and can also throw from TableOf.
std::unique_ptr<TQuickReport> MakeOverviewReport(std::string_view id) {
  if (id == "TQuickReport96") return MakePartnerReport();
  if (id == "TQuickReport191")
    return MakeContactReport({"TQuickReport191", "Tárolt címtár adat", DataModule2().tbl_Cimtar,
                              AddressBookFields, "Leírás:", "LEIRAS"});
  if (id == "TQuickReport190")
    return MakeContactReport(
        {"TQuickReport190", "Címtár adatok listája", DataModule2().tbl_Cimtar, AddressBookFields});
  if (id == "TQuickReport147")
    return MakeInvoiceReport({"TQuickReport147", "Tárolt Bejövő Számla Adatai", "Szállító:",
                              DataModule2().tbl_In_Szamla_Tet, TPageFrame::TitleOnFirstPage, 10});
  if (id == "TQuickReport101")
    return MakeInvoiceReport({"TQuickReport101", "Tárolt Kimenő Számla Adatai", "Vevő:",
                              DataModule2().tbl_Out_Szamla_Tet, TPageFrame::TitleOnEveryPage, 8});
  if (const TRegisterReport* spec = RegisterReportOf(id)) return MakeRegisterReport(*spec);
  if (id == "TQuickReport106")
    return MakeClaimReport(std::string(id),
                           {"Tárolt Vevőkkel Szembeni Követelés Adatai", "Vev_sz_k", "Vev_sz_k_tet",
                            ReceivableFields, "Megtérült:"});
  if (id == "TQuickReport111")
    return MakeClaimReport(std::string(id),
                           {"Tárolt Szállítókkal Szembeni Tartozás Adatai", "Szall_sz_t",
                            "Szall_sz_t_tet", PayableFields, "Megtérítve:"});
  if (id == "TQuickReport116")
    return MakeClaimReport(std::string(id), {"Tárolt Alvállalkozói Teljesítmény Adatai", "Alv_telj",
                                             "Alv_telj_tet", PerformanceFields, "Megtérült:"});
  if (id == "TQuickReport124")
    return MakeClaimReport(std::string(id),
                           {"Tárolt Egyéb Követelés - Kötelezettség Adatai", "Egy_Kov_Kot",
                            "Egy_Kov_Kot_tet", OtherClaimFields, "Megtérült:"});
  throw Exception("no overview report " + std::string(id));
}

void RegisterOverviewPreview(std::string_view id) {
  // The id is copied into the callback because the view's text may be gone by the time a preview
  // is asked for. The report is made anew on each call, so an unknown id raises its exception then
  // and not at registration.
  Reports::Register(id, [name = std::string(id)](bool modal) {
    const std::unique_ptr<TQuickReport> report = MakeOverviewReport(name);
    if (modal)
      report->PreviewModal();
    else
      report->Preview();
  });
}
