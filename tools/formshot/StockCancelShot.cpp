// The cancellation of a goods in (TForm52) over a seeded receipt of 12 pieces, with the
// movement picker standing in as the form that opened it.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbTypes.h"
#include "QvlTable.h"
#include "ShotDatabase.h"
#include "Unit52.h"

#include <QLineEdit>

namespace {

// The picker's edits that the cancellation form reads.
class TPickerShown : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TForm51";
  TPickerShown() : TOrmForm(QStringLiteral("Raktári mozgás sztornózása:")) {
    const std::pair<const char*, const char*> edits[] = {{"Edit6", "Kerti pad, tölgy"},
                                                         {"Edit9", "Szerszám"},
                                                         {"Edit7", "Acél és Társa Zrt"},
                                                         {"Edit12", "17"}};
    // The object names are what the edits are found by, so they must match the picker's. The form
    // is the parent of each edit and deletes it.
    for (const auto& [name, text] : edits) {
      auto* edit = new QLineEdit(QString::fromUtf8(text), this);
      edit->setObjectName(name);
    }
  }
};

QWidget& CancelForm() {
  TDataModule2& data = ShotDataModule();
  // The two tables are checked separately, as another shot may have filled just one of them. The
  // figures agree across both: a stock of 17 at 38500 is worth 654500, and RTTSZ 3 is the TTSZ of
  // the movement below.
  if (data.tbl_Termek->IsEmpty())
    Append(*data.tbl_Termek,
           {"MEGNEV", "TIP", "GYARTO", "EGYEB", "BAR", "AKTK", "KERT", "RTTSZ", "KERTDAT"},
           {{"Kerti pad, tölgy", "Szerszám", "Acél és Társa Zrt", "120 × 45 cm", 38500, 17, 654500,
             3, "2015.03.02"}});
  // The receipt raises the stock from 5 to 17 by 12 pieces, and 12 × 38500 = 462000. Its STORNO
  // and STORNOT are false, so it is still open to cancellation.
  if (data.tbl_Rakt_mozg->IsEmpty())
    Append(*data.tbl_Rakt_mozg,
           {"TTSZ", "MEGNEV", "SZALL", "DAT", "BIZ", "BEVBIZ", "KIVBIZ", "BEVET", "KIVET", "KESZLE",
            "KESZL", "AR", "EGYSAR", "MEGJ", "EA", "EB", "STORNO", "STORNOT", "BIZNYOMT"},
           {{3, "Kerti pad, tölgy", "Fa és Fém Bt", "2015.03.02", "SZ-2015/118", "T-0000042/2015",
             "", 12.0, 0.0, 5.0, 17.0, 462000.0, 38500.0, "Tavaszi rendelés, két raklapon.",
             "raktár B", "", false, false, true}});
  // Registered before the cancellation form, which reads the picker's edits.
  Forms::Register<TPickerShown>();
  return CreateShotForm<TForm52>();
}

const bool StockCancelShotAdded = AddShotForm("TForm52", {&CancelForm, {}});

} // namespace
