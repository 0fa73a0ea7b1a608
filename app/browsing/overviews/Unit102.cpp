/*
 * Shows invoice heads and their items in two grids; the head columns and the head items both come
 * from the single Buyer constant, so the two lists cannot drift to different partner fields.
 */
#include "Unit102.h"

#include "InvoiceViews.h"
#include "OverviewPrints.h"

namespace {
constexpr TInvoicePartner Buyer{"VEVO", "Vevő", ""};
constexpr auto Form102HeadColumns = InvoiceHeadColumns(Buyer);
constexpr auto Form102HeadItems = InvoiceHeadItems(Buyer);
const TGridSpec Form102Grids[] = {{"DBGrid1", "Out_Szamla", InvoiceGroup, Form102HeadColumns,
                                   Form102HeadItems, "PopupMenu1", InvoiceGridHint},
                                  {"DBGrid2", "Out_Szamla_Tet", InvoiceItemsGroup,
                                   InvoiceItemColumns, InvoiceItemItems, "PopupMenu2",
                                   InvoiceGridHint}};

// The shared InvoiceTop takes no recount setting here, so the flag is set on a local copy.
// Wrapping this in a function lets Parameters() use the changed top inside its one const
// initializer.
constexpr TOverviewTop Form102HeadTop() {
  TOverviewTop top = InvoiceTop("Kimenő számla adatok áttekintése /táblázatos/:", "Out_Szamla",
                                "Out_Szamla_Tet", "TForm157");
  top.RecountOnEveryButton = true;
  return top;
}
} // namespace

const TGridViewParams& TForm102::Parameters() {
  static const TGridViewParams params{.Top = Form102HeadTop(), .Grids = Form102Grids};
  return params;
}

TForm102::TForm102() : TGridViewForm(FormId, Parameters()) {
  setObjectName("Form102");
}

void TForm102::Print() {
  PrintOutgoingInvoice();
}
