// TQuickReport53 and TQuickReport55: the receipts of a goods-in and a goods-out
// cancellation. They read no table: the cancellation form sets the value labels just
// before the modal preview. Product rows, the cancelled movement under
// "- Eredeti mozgás adatok", the cancellation under "- Sztornózás adatai", the remark,
// and the signature lines "Sztornózta" and "Ellenőrizte" with "P.H" between them.
#pragma once

#include "StockReceipt.h"

TReceiptLayout GoodsInCancelReceiptLayout();
TReceiptLayout GoodsOutCancelReceiptLayout();
std::unique_ptr<TQuickReport> MakeQuickReport53();
std::unique_ptr<TQuickReport> MakeQuickReport55();
