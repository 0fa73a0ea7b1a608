/*
 * Fills the two kinds of picker spec from one shared shape: caption, button text, button hint,
 * grid hint, message title, three flags and the id of the form to open. The values are matched by
 * position, so their order must follow TInvoicePickerSpec.
 */
#include "InvoicePickers.h"

TInvoicePickerSpec ModifyPickerSpec(std::string_view formId, const TInvoiceDirection& direction,
                                    std::string_view target) {
  // The first flag, true here and false for deletion, makes the picker put the index back on
  // closing.
  return {formId,
          direction,
          " Számla keresése módosításhoz:",
          "Módosítás",
          "Kiválasztott számla módosítása !",
          "Dupla click: kiválasztott számla módosítása|Dupla click: kiválasztott számla "
          "módosítása !",
          "Számla módosítás:",
          true,
          false,
          false,
          target};
}

TInvoicePickerSpec DeletePickerSpec(std::string_view formId, const TInvoiceDirection& direction,
                                    std::string_view target) {
  return {formId,
          direction,
          " Számla keresése törléshez:",
          "Törlés",
          "Kiválasztott számla törlése !",
          "Dupla click: kiválasztott számla törlése|Dupla click: kiválasztott számla törlése !",
          "Számla adatok törlése:",
          false,
          false,
          false,
          target};
}
