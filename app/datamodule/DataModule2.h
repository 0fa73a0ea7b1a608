// TDataModule2: the program's one data module. It owns the database components and, for
// each of the 45 tables, one table component tbl_<short name> and one data source
// dsr_<short name>; every form works on these instances. It carries the dataset events
// all forms share: the retry question when another user holds a lock, the delete
// confirmations, the saved keys, the rewriting of a changed claim key into the claim's
// settlement rows, and the updates of other forms' labels, edits and colours.
//
// It holds no widget: questions go through MessageDlg, and forms take part through
// registrations (RegisterView, RegisterKeySource); whether a form shows is asked of the
// form registry by its id.
#pragma once

#include "DbTypes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TDataSet;
class TDataSource;
class TQvlDatabase;
class TQvlTable;

// The short names of the 45 table components, in the main form's open order.
#define ORMIDAL_DATAMODULE_TABLES(X)                                                               \
  X(Config)                                                                                        \
  X(Irsz)                                                                                          \
  X(Orsz)                                                                                          \
  X(Nevnap)                                                                                        \
  X(HINaplo)                                                                                       \
  X(AZ_tmp)                                                                                        \
  X(Tmp)                                                                                           \
  X(Cimtar)                                                                                        \
  X(Cimtar_tmp)                                                                                    \
  X(Partner)                                                                                       \
  X(In_Szamla)                                                                                     \
  X(In_Szamla_Tet)                                                                                 \
  X(In_Szamla_Tet_Tmp)                                                                             \
  X(Out_Szamla)                                                                                    \
  X(Out_Szamla_Tet)                                                                                \
  X(Out_Szamla_Tet_Tmp)                                                                            \
  X(T_Ctip)                                                                                        \
  X(Vev_sz_k)                                                                                      \
  X(Vev_sz_k_tet)                                                                                  \
  X(Vev_sz_k_tet_tmp)                                                                              \
  X(Szall_sz_t)                                                                                    \
  X(Szall_sz_t_tet)                                                                                \
  X(Szall_sz_t_tet_tmp)                                                                            \
  X(Alv_telj)                                                                                      \
  X(Alv_telj_tet)                                                                                  \
  X(Alv_telj_tet_tmp)                                                                              \
  X(Egy_Kov_Kot)                                                                                   \
  X(Egy_Kov_Kot_tet)                                                                               \
  X(Egy_Kov_Kot_tet_tmp)                                                                           \
  X(M_naplo)                                                                                       \
  X(Szig_sz_ny)                                                                                    \
  X(Termek)                                                                                        \
  X(Termek_tip)                                                                                    \
  X(Termek_gyarto)                                                                                 \
  X(Rakt_mozg)                                                                                     \
  X(Iktatas)                                                                                       \
  X(T_I_erkmod)                                                                                    \
  X(T_I_irany)                                                                                     \
  X(T_I_partner)                                                                                   \
  X(T_I_tip)                                                                                       \
  X(Stat_tmp)                                                                                      \
  X(TE_Kisert)                                                                                     \
  X(TE_Kisert_felhh)                                                                               \
  X(TE_kisert_tip)                                                                                 \
  X(MNB_Arf)

// The dataset events after which other forms are brought up to date.
enum class TViewEvent {
  PartnerScroll,
  VevSzkScroll,
  SzallSztScroll,
  AlvTeljScroll,
  EgyKovKotScroll,
  SzigSzNyScroll,
  TEKisertScroll,
  IktatasScroll,
  TermekScroll,
  TermekDelete,
  PartnerDelete,
  MnbArfChange, // after a delete and after a post of MNB_Arfolyam
  FilterCount,  // after a filter builder set its table's filter: the view's record count
};

// What one form is to show after an event; unset parts stay as they are.
struct TViewUpdate {
  std::optional<QString> PartnerAddress; // Edit3
  std::optional<QString> Count;          // Label18, Label5 or Label2: a record count
  std::optional<bool> Cancelled;         // DBText1's colour: red when true, else blue
};
using TViewCallback = std::function<void(const TViewUpdate& update)>;

// Whether error is a refusal because another user holds the table or the record (the
// retry questions ask about those alone): a table or record lock refused, a table another
// user holds alone (an open refused too), or a lock file whose holder stopped answering.
bool IsLockRefusal(const EDatabaseError& error);

// The clock the lock waits read: the machine's monotonic clock unless one is set. A test
// sets its own to count the time a wait takes without waiting it; an empty one sets the
// machine's back. Set on the user-interface thread while no wait is under way.
using TLockWaitClock = std::function<std::chrono::steady_clock::time_point()>;
void SetLockWaitClock(TLockWaitClock clock);

// The program's wait for another user's lock, on the lock waits' clock.
class TLockWait {
public:
  static constexpr std::chrono::milliseconds Limit{3000};
  TLockWait();
  // After a failed attempt: false when error is no lock refusal or Limit has passed since
  // the wait began; otherwise the windows repaint (no input is taken meanwhile), a moment
  // passes, and the answer is true.
  bool Again(const EDatabaseError& error);

private:
  std::chrono::steady_clock::time_point FStart;
};

// Runs run(), which another user's lock may refuse for a moment: the engine gives a table
// back a few milliseconds after its last use, and a user's run takes turns with another's
// at each write. A lock refusal is tried again for about three seconds (TLockWait) before
// it counts as the failure it is; any other failure counts at once.
template <typename TRun> auto RetryWhileLocked(TRun run) {
  TLockWait wait;
  for (;;) {
    try {
      return run();
    } catch (const EDatabaseError& error) {
      if (!wait.Again(error)) throw;
    }
  }
}

// The claim heads whose key a modification form may change.
enum class TClaimHead { VevSzk, SzallSzt, AlvTelj, EgyKovKot };

// A modification form's part in the key cascade: whether it shows, and the text of its key
// edit (DBEdit1).
struct TKeySource {
  std::function<bool()> Showing;
  std::function<QString()> KeyText;
};

class TDataModule2 {
public:
  // DataModuleCreate: the database components on dataDir with a locking time-out of
  // 10 ms, the table components set up; everything stays closed.
  explicit TDataModule2(const std::string& dataDir);
  ~TDataModule2();
  TDataModule2(const TDataModule2&) = delete;
  TDataModule2& operator=(const TDataModule2&) = delete;

  // Opens the databases and the 45 tables in the main form's order (MNB_Arfolyam last).
  void OpenAll();
  // Closes the 45 tables (M_naplo right after T_Ctip) and the databases.
  void CloseAll();

  TQvlDatabase* QvlDatabase1 = nullptr;
  // The partner and invoice tables' own connection to the same directory.
  TQvlDatabase* QvlDatabase2 = nullptr;

#define ORMIDAL_DECLARE_TABLE(name)                                                                \
  TQvlTable* tbl_##name = nullptr;                                                                 \
  TDataSource* dsr_##name = nullptr;
  ORMIDAL_DATAMODULE_TABLES(ORMIDAL_DECLARE_TABLE)
#undef ORMIDAL_DECLARE_TABLE

  // The table components in open order, and one by short name (nullptr when none).
  const std::vector<TQvlTable*>& Tables() const {
    return FTableOrder;
  }
  TQvlTable* TableByShortName(std::string_view shortName) const;

  // The key of the record last put into edit mode, per table (never cleared).
  QString v_vvszkszlasz; // Vev_sz_k SZLASZ
  QString v_szsztszlasz; // Szall_sz_t SZLASZ
  QString v_alvtszlasz;  // Alv_telj SZLASZ
  QString v_ekkbizsz;    // Egy_Kov_Kot BIZONYLAT
  QString v_termnev;     // Termek MEGNEV
  QString v_isz;         // Iktatas ISZ

  // The current Partner record's "IRSZAM TELEP, UTCA HAZSZ".
  QString FormatPartnerAddress() const;
  // The same of the current record of any cursor on Partner.
  static QString FormatPartnerAddress(const TQvlTable& partner);

  // Form callbacks: callback runs after event while the form formId shows (TForm20 and
  // TForm357 always). Forms of one event are served in the program's fixed order.
  void RegisterView(TViewEvent event, std::string formId, TViewCallback callback);
  void UnregisterViews(std::string_view formId);
  // Runs the callbacks formId registered for event, when that form shows (a filter builder
  // writes the record count of each view of its register so).
  void UpdateView(TViewEvent event, std::string_view formId, const TViewUpdate& update);
  void RegisterKeySource(TClaimHead head, TKeySource source);
  // Refuses a claim key another claim of the register has: the settlement rows follow their
  // claim by the key alone, so two claims of one key would share them. A row being
  // inserted, or edited to a key other than the one it had when its edit began, is looked
  // up in the head table by its key index (a cursor of its own, the head's row and state
  // untouched); when another stored claim has the key, "Már szerepel ilyen számú ... között:
  // "<key>" !!!" titled "Figyelem:" is shown and the answer is true. The heads' before-post
  // events call it first, so whatever stores a claim is refused.
  bool RefuseTakenClaimKey(TClaimHead head);

private:
  struct TView {
    TViewEvent Event;
    std::string FormId;
    TViewCallback Callback;
  };
  enum class TOperation { Delete, Edit, Post };

  void CreateComponents(const std::string& dataDir);
  void BindEvents();
  void HandleError(TOperation operation, TDataSet& dataSet, EDatabaseError& error,
                   TDataAction& action);
  void ConfirmDelete(TDataSet& dataSet);
  void SaveKey(TDataSet& dataSet, const char* column, QString& field);
  void CascadeKey(TClaimHead head, TQvlTable& headTable, TQvlTable& settlement, const char* column);
  void EndCascade(bool commit);
  TQvlTable& ClaimHeadTable(TClaimHead head) const;
  void CheckRegistryAddress(TDataSet& dataSet);
  void IktatasBeforeEdit(TDataSet& dataSet);
  std::vector<TViewCallback> CallbacksOf(TViewEvent event, std::string_view formId) const;
  // Runs the callbacks of event for its forms that show (or are always written).
  void UpdateViews(TViewEvent event, const std::function<TViewUpdate()>& makeUpdate,
                   bool firstShowingOnly = false);
  void UpdateViewsWithPartner(TViewEvent event, TQvlTable& head, const char* partnerColumn,
                              TQvlTable& items);
  void UpdateCountViews(TViewEvent event, TQvlTable& counted);
  void UpdateColourViews(TViewEvent event, TQvlTable& table, const char* column,
                         bool firstShowingOnly);

  std::vector<std::unique_ptr<TQvlDatabase>> FDatabases;
  std::vector<std::unique_ptr<TQvlTable>> FTables;
  std::vector<std::unique_ptr<TDataSource>> FSources;
  std::vector<TQvlTable*> FTableOrder;
  std::vector<TView> FViews;
  std::vector<std::pair<TClaimHead, TKeySource>> FKeySources;
  // The head whose post the pending cascade transaction waits for; nullptr when none.
  TQvlTable* FCascadeHead = nullptr;
  TQvlTable* FCascadeSettlement = nullptr;
};
