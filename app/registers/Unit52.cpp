/*
 * Both constructors only pass a caption and a cancellation kind to the shared base form.
 */
#include "Unit52.h"

TForm52::TForm52()
    : TStockCancelForm(QStringLiteral("Alkatrész bevételezés sztornózása:"), TCancelled::GoodsIn) {
  setObjectName("Form52");
}

TForm54::TForm54()
    : TStockCancelForm(QStringLiteral("Alkatrész kivételezés sztornózása:"), TCancelled::GoodsOut) {
  setObjectName("Form54");
}
