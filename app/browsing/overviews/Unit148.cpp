/*
 * Shows incoming invoices as two grids, heads above their items in the list of grids, and leaves
 * the handling to TGridViewForm. The head columns and menu items both derive from the one Supplier
 * constant, so they cannot drift apart. Printing takes the same route as in TForm146.
 */
#include "Unit148.h"

#include "InvoiceViews.h"
#include "OverviewPrints.h"

namespace {
constexpr TInvoicePartner Supplier{"SZALL", "Szállító", ""};
constexpr auto Form148HeadColumns = InvoiceHeadColumns(Supplier);
constexpr auto Form148HeadItems = InvoiceHeadItems(Supplier);
const TGridSpec Form148Grids[] = {{"DBGrid1", "In_Szamla", InvoiceGroup, Form148HeadColumns,
                                   Form148HeadItems, "PopupMenu1", InvoiceGridHint},
                                  {"DBGrid2", "In_Szamla_Tet", InvoiceItemsGroup,
                                   InvoiceItemColumns, InvoiceItemItems, "PopupMenu2",
                                   InvoiceGridHint}};

// Sets the recount flag on a local copy of what InvoiceTop returns, so TForm146, which calls
// InvoiceTop with the same tables, keeps its own setting.
constexpr TOverviewTop Form148HeadTop() {
  TOverviewTop top = InvoiceTop("Bejövő számla adatok áttekintése /táblázatos/:", "In_Szamla",
                                "In_Szamla_Tet", "TForm164");
  top.RecountOnEveryButton = true;
  return top;
}
} // namespace

const TGridViewParams& TForm148::Parameters() {
  static const TGridViewParams params{.Top = Form148HeadTop(), .Grids = Form148Grids};
  return params;
}

TForm148::TForm148() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form148");
}

void TForm148::Print() {
  PrintIncomingInvoice();
}
