// The reports of the stock views. TQuickReport168 lists movements of a data set given at
// print time, TQuickReport171 every product with its movements (Rakt_mozg through its link
// to the product table), TQuickReport172 the inventory of the products in landscape.
// TQuickReport169 and TQuickReport170 print one goods-in or goods-out movement on the
// receipts' layout: they read no table, the movement's view fills their value labels.
#pragma once

#include <memory>

class TDataSet;
class TQuickReport;

inline constexpr const char* MovementListTitle = "Raktári Mozgás Tételek";
inline constexpr const char* MovementPrintTitle = "Raktári Mozgás Adatok";

// Title QRLabel1 ("Raktári Mozgás Tételek"), subtitle QRLabel22 (empty), one entry per
// record of the detail band's data set, read by QRDBText1 to QRDBText17; the data set is
// none until the print sets it (SetMovementData).
std::unique_ptr<TQuickReport> MakeQuickReport168();
// The data set of the report and of each of its data texts (none: nothing set).
void SetMovementData(TQuickReport& report, TDataSet* data);

std::unique_ptr<TQuickReport> MakeQuickReport169();
std::unique_ptr<TQuickReport> MakeQuickReport170();
// Their values are written with FillReceipt (StockReceipt.h).

std::unique_ptr<TQuickReport> MakeQuickReport171();
std::unique_ptr<TQuickReport> MakeQuickReport172();
