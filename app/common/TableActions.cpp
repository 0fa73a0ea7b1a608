/*
 * Puts an emptiness check in front of opening forms and reports, and empties whole registers after
 * a confirmation. The show and preview helpers and DeleteAllTableData share TableHasRecords, which
 * refreshes the table and tells the user when nothing is there. Deleting finds its register in a
 * constant list, asks with the current counts, then locks, empties and releases the head and its
 * detail. The filter helpers stand apart: they let a caller narrow a shared table for a while and
 * put it back.
 */
#include "TableActions.h"

#include "DataModule2.h"
#include "DataSource.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "UiDialogs.h"
#include "UiForms.h"

#include <array>
#include <optional>

// Takes the filter text and flag as they are now, so make the guard before the first change to
// either.
TFilterGuard::TFilterGuard(TQvlTable& table)
    : FTable(table), FFilter(table.Filter()), FFiltered(table.Filtered()) {}

void TFilterGuard::Restore() {
  RestoreFilter(FTable, FFilter, FFiltered);
}

void RestoreFilter(TQvlTable& table, const std::string& filter, bool filtered) {
  // Filtering goes off first: the text in force may be the caller's own, and a saved text
  // that the table would refuse (one stored switched off) is then only kept, never applied.
  table.SetFiltered(false);
  table.SetFilter(filter);
  table.SetFiltered(filtered);
}

namespace {
struct TEmptyMessage {
  std::string_view Table;
  const char* Message;
};

// The size is spelled out here and in DeleteRegisters: a surplus row does not compile, while a
// missing one leaves an entry with an empty name and null texts, which a search for an empty name
// would match.
constexpr std::array<TEmptyMessage, 14> EmptyMessages{{
    {"Partner", "Üres a partner adattábla !!!"},
    {"In_Szamla", "Üres a számla adattábla !!!"},
    {"Out_Szamla", "Üres a számla adattábla !!!"},
    {"Vev_sz_k", "Üres a vevőkkel szembeni követelés adattábla !!!"},
    {"Szall_sz_t", "Üres a szállítókkal szembeni tartozás adattábla !!!"},
    {"Alv_telj", "Üres az alvállalkozói teljesítmény adattábla !!!"},
    {"Egy_Kov_Kot", "Üres az egyéb követelés - kötelezettség adattábla !!!"},
    {"Szig_sz_ny", "Üres a szigorú számadású nyomtatványok adattábla !!!"},
    {"TE_Kisert", "Üres a kisértékű tárgyi eszköz adattábla !!!"},
    {"Termek", "Üres a termék adattábla !!!"},
    {"Iktatas", "Üres az iktatás adattábla !!!"},
    {"HINaplo", "Üres a határidő napló adattábla !!!"},
    {"Cimtar", "Üres a címtár adattábla !!!"},
    {"M_naplo", "Nem történt még archiválási esemény !!!"},
}};

// One register of "Összes adat törlése": the question is Question1, the head's count,
// Question2 and, with a detail table, the detail's count and Question3.
struct TDeleteRegister {
  std::string_view Head;
  std::string_view Detail; // empty: a register of one table
  const char* EmptyMessage;
  const char* Question1;
  const char* Question2;
  const char* Question3;
  const char* Title;
  const char* DoneMessage;
  // May differ from Title, which heads the question: Vev_sz_k uses two wordings.
  const char* DoneTitle;
};

constexpr const char* AllDeleted = "Összes rekord törölve !!!";
constexpr const char* Settlements = ". Kiegyenlítési tételek száma: ";

// The pieces are joined as they stand, so the spaces and full stops around the numbers belong to
// the texts. With 12 heads and 40 items In_Szamla asks "Számlák száma: 12. Számla tételek száma:
// 40.  Biztosan törli ...". Without a detail table Question3 is not read, so Question2 must end
// the question.
constexpr std::array<TDeleteRegister, 9> DeleteRegisters{{
    {"Partner", "", "Üres a partner adattábla !!!", "A partner adattáblában ",
     " rekord van.  Biztosan törli az összes adatot ?", "",
     "Partner adattábla adatainak törlése:", AllDeleted, "Partner adattábla adatainak törlése:"},
    {"In_Szamla", "In_Szamla_Tet", "Üres a számla adattábla !!!",
     "Számlák száma: ", ". Számla tételek száma: ",
     ".  Biztosan törli a számla adatokat (a törlés nem visszaállítható) ?",
     "Számla adatok törlése:", AllDeleted, "Számla adatok törlése:"},
    {"Out_Szamla", "Out_Szamla_Tet", "Üres a számla adattábla !!!",
     "Számlák száma: ", ". Számla tételek száma: ",
     ".  Biztosan törli a számla adatokat (a törlés nem visszaállítható) ?",
     "Számla adatok törlése:", AllDeleted, "Számla adatok törlése:"},
    {"Vev_sz_k", "Vev_sz_k_tet", "Üres a követelés adattábla !!!", "Követelések száma: ",
     Settlements, ".  Biztosan törli a követelés adatokat (a törlés nem visszaállítható) ?",
     "Vevőkkel szembeni követelések törlése:", AllDeleted, "Követelés adatok törlése:"},
    {"Szall_sz_t", "Szall_sz_t_tet", "Üres a tartozás adattábla !!!", "Tartozások száma: ",
     Settlements, ".  Biztosan törli a tartozás adatokat (a törlés nem visszaállítható) ?",
     "Szállítókkal szembeni tartozások törlése:", AllDeleted, "Tartozás adatok törlése:"},
    {"Alv_telj", "Alv_telj_tet", "Üres az alvállalkozói teljesítmény adattábla !!!",
     "Teljesítmények száma: ", Settlements,
     ".  Biztosan törli az alvállalkozói teljesítmény adatokat (a törlés nem visszaállítható) ?",
     "Alvállalkozói teljesítmények törlése:", AllDeleted, "Teljesítmény adatok törlése:"},
    {"Egy_Kov_Kot", "Egy_Kov_Kot_tet", "Üres az egyéb követelés - kötelezettség adattábla !!!",
     "Követelések - kötelezettségek száma: ", Settlements,
     ".  Biztosan törli az egyéb követelés - kötelezettség adatokat (a törlés nem "
     "visszaállítható) ?",
     "Egyéb követelések - kötelezettségek törlése:", AllDeleted,
     "Követelés - kötelezettség adatok törlése:"},
    {"Termek", "", "Üres a termék adattábla !!!", "Tárolt termékek száma: ",
     ".  Biztosan törli a termék adatokat (a törlés nem visszaállítható) ?", "",
     "Termékek törlése:", "Összes termék törölve !!!", "Termékek törlése:"},
    {"Cimtar", "", "Üres a címtár adattábla !!!", "A címtár adattáblában ",
     " rekord van.  Biztosan törli az összes adatot ?", "",
     "Címtár adattábla adatainak törlése:", AllDeleted, "Címtár adattábla adatainak törlése:"},
}};

// The pointer leads into the constant array and stays valid for the whole run; nullptr means the
// name has no delete-all entry.
const TDeleteRegister* FindRegister(std::string_view head) {
  for (const TDeleteRegister& entry : DeleteRegisters)
    if (entry.Head == head) return &entry;
  return nullptr;
}

// Turns a missing component into an exception, so callers can work with a plain reference.
TQvlTable& TableNamed(std::string_view shortName) {
  TQvlTable* table = DataModule2().TableByShortName(shortName);
  if (!table) throw Exception("No table component " + std::string(shortName));
  return *table;
}

// All records of table, ignoring its master link for the count.
int CountAll(TQvlTable& table) {
  TDataSource* master = table.MasterSource();
  if (!master) return table.RecordCount();
  // While linked, the table shows just the items of the current head row. If three heads have 2, 5
  // and 1 items, the count on the first would be 2 instead of 8.
  table.SetMasterSource(nullptr);
  const int count = table.RecordCount();
  table.SetMasterSource(master);
  return count;
}

// Holds a table's total lock. Release gives it back and reports a failure; a lock still
// held when the emptying failed is given back on the way out, where a second failure
// cannot be reported over the first (the session drops the lock when it closes).
class TTotalLock {
public:
  // If LockTable throws, the object was never constructed and its destructor does not run, so a
  // lock that was not obtained is not given back.
  explicit TTotalLock(TQvlTable& table) : FTable(table) { FTable.LockTable(tltTotalLock); }
  ~TTotalLock() {
    if (!FHeld) return;
    // An exception leaving a destructor would end the program, above all while another one is
    // already on its way.
    try {
      FTable.UnlockTable(tltTotalLock);
    } catch (const std::exception&) {
    }
  }
  void Release() {
    // Cleared before the call, so an unlock that throws is not tried again by the destructor.
    FHeld = false;
    FTable.UnlockTable(tltTotalLock);
  }
  // A copy would give the same lock back twice.
  TTotalLock(const TTotalLock&) = delete;
  TTotalLock& operator=(const TTotalLock&) = delete;

private:
  TQvlTable& FTable;
  bool FHeld = true;
};

// The table is closed while it is emptied and opened again for the windows that show it; the
// caller must already hold the total lock.
void EmptyLocked(TQvlTable& table) {
  table.Close();
  table.EmptyTable();
  table.Open();
}
} // namespace

QString EmptyTableMessage(std::string_view shortName) {
  for (const TEmptyMessage& entry : EmptyMessages)
    if (entry.Table == shortName) return QString::fromUtf8(entry.Message);
  // An unknown name gives a null string, whereas DeleteAllTableData throws for one.
  return QString();
}

bool TableHasRecords(TQvlTable& table, const QString& emptyMessage) {
  // Refreshing first lets the test see rows that other users have added or removed meanwhile.
  table.Refresh();
  if (!table.IsEmpty()) return true;
  MessageDlg(emptyMessage, "Figyelem:", mbOK);
  return false;
}

void ShowFormIfTableNotEmpty(TQvlTable& table, const QString& emptyMessage,
                             std::string_view formId) {
  if (TableHasRecords(table, emptyMessage)) Forms::ShowModal(formId);
}

void PreviewIfTableNotEmpty(TQvlTable& table, const QString& emptyMessage,
                            std::string_view reportId, bool modal) {
  if (TableHasRecords(table, emptyMessage)) Reports::Preview(reportId, modal);
}

bool IsDeleteAllRegister(std::string_view headShortName) {
  return FindRegister(headShortName) != nullptr;
}

void DeleteAllTableData(std::string_view headShortName) {
  const TDeleteRegister* entry = FindRegister(headShortName);
  if (!entry) throw Exception("No delete-all register " + std::string(headShortName));
  TQvlTable& head = TableNamed(entry->Head);
  // Both tables are resolved before the user is asked, so a wrong name throws while the data is
  // still untouched.
  TQvlTable* detail = entry->Detail.empty() ? nullptr : &TableNamed(entry->Detail);

  if (!TableHasRecords(head, QString::fromUtf8(entry->EmptyMessage))) return;
  QString question = QString::fromUtf8(entry->Question1) + QString::number(head.RecordCount()) +
                     QString::fromUtf8(entry->Question2);
  if (detail) question += QString::number(CountAll(*detail)) + QString::fromUtf8(entry->Question3);
  // Any answer but Yes ends here, before a lock is taken.
  if (MessageDlg(question, QString::fromUtf8(entry->Title), mbYesNo) != mrYes) return;

  // Both locks first: emptying the head while another user keeps its items would leave
  // the items without their head.
  {
    TTotalLock headLock(head);
    // Optional because the lock is taken on construction and a register without a detail table has
    // nothing to lock. If taking this second lock fails, headLock's destructor frees the head and
    // both tables keep their rows.
    std::optional<TTotalLock> detailLock;
    if (detail) detailLock.emplace(*detail);
    EmptyLocked(head);
    if (detail) EmptyLocked(*detail);
    // Released explicitly so that a failed unlock reaches the caller instead of being swallowed by
    // the destructor. If this one throws, the destructor still gives the head's lock back.
    if (detailLock) detailLock->Release();
    headLock.Release();
  }
  // Stands after the block, so no lock is held while the box waits for the user, and appears only
  // when emptying and both releases succeeded.
  MessageDlg(QString::fromUtf8(entry->DoneMessage), QString::fromUtf8(entry->DoneTitle), mbOK);
}
