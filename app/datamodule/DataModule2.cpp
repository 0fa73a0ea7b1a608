#include "DataModule2.h"

#include "DataSource.h"
#include "DbFields.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlInterface.h"
#include "QvlTable.h"
#include "Schema.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiForms.h"
#include "UiModal.h"

#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace {

const QString Attention = QStringLiteral("Figyelem:");

bool FormShowing(std::string_view formId) {
  return Forms::IsRegistered(formId) && Forms::ById(formId).isVisible();
}

QString Text(const TQvlTable& table, const char* column) {
  return QString::fromStdString(table.FieldByName(column)->AsString());
}

// Per claim head, in the order of TClaimHead: the key column (its index has the same
// name), the data module's saved key and the words of the refusal.
struct TClaimKeyRule {
  const char* Column;
  QString TDataModule2::*SavedKey;
  const char* Refusal;
};
const TClaimKeyRule ClaimKeyRules[] = {
    {"SZLASZ", &TDataModule2::v_vvszkszlasz,
     "Már szerepel ilyen számú számla a vevőkkel szembeni követelések között: \"%1\" !!!"},
    {"SZLASZ", &TDataModule2::v_szsztszlasz,
     "Már szerepel ilyen számú számla a szállítókkal szembeni tartozások között: \"%1\" !!!"},
    {"SZLASZ", &TDataModule2::v_alvtszlasz,
     "Már szerepel ilyen számú számla az alvállalkozói teljesítmények között: \"%1\" !!!"},
    {"BIZONYLAT", &TDataModule2::v_ekkbizsz,
     "Már szerepel ilyen számú bizonylat az egyéb követelések - kötelezettségek között: "
     "\"%1\" !!!"},
};

QString CountText(TQvlTable& table) {
  return QString::number(table.RecordCount());
}

// The forms each event updates, in the order they are served.
struct TViewRoute {
  TViewEvent Event;
  std::vector<std::string_view> Forms;
  bool Always; // written whether or not the form shows
};

const std::vector<TViewRoute>& ViewRoutes() {
  static const std::vector<TViewRoute> routes = {
      {TViewEvent::PartnerScroll, {"TForm11", "TForm13"}, false},
      {TViewEvent::VevSzkScroll, {"TForm11", "TForm13", "TForm105"}, false},
      {TViewEvent::SzallSztScroll, {"TForm18", "TForm16", "TForm110"}, false},
      {TViewEvent::AlvTeljScroll, {"TForm31", "TForm33", "TForm115"}, false},
      {TViewEvent::EgyKovKotScroll, {"TForm35", "TForm37", "TForm120"}, false},
      {TViewEvent::SzigSzNyScroll, {"TForm40", "TForm125"}, false},
      {TViewEvent::TEKisertScroll, {"TForm338", "TForm339"}, false},
      {TViewEvent::IktatasScroll, {"TForm58", "TForm57", "TForm136"}, false},
      {TViewEvent::TermekScroll, {"TForm165"}, false},
      {TViewEvent::TermekDelete, {"TForm44"}, false},
      {TViewEvent::PartnerDelete, {"TForm20"}, true},
      {TViewEvent::MnbArfChange, {"TForm357"}, true},
  };
  return routes;
}

const TViewRoute& RouteOf(TViewEvent event) {
  for (const TViewRoute& route : ViewRoutes())
    if (route.Event == event) return route;
  throw std::logic_error("view event without route");
}

} // namespace

// ---- creation ---------------------------------------------------------------------------

TDataModule2::TDataModule2(const std::string& dataDir) {
  CreateComponents(dataDir);
  BindEvents();
}

TDataModule2::~TDataModule2() {
  // The tables close before their data sources and databases go.
  for (auto it = FTableOrder.rbegin(); it != FTableOrder.rend(); ++it)
    (*it)->Close();
  if (FCascadeHead) EndCascade(false);
  FTables.clear();
  FSources.clear();
  FDatabases.clear();
}

void TDataModule2::CreateComponents(const std::string& dataDir) {
  for (const char* name : {Schema::MainDatabaseName, Schema::InvoiceDatabaseName}) {
    auto database = std::make_unique<TQvlDatabase>();
    database->SetName(name);
    database->SetDatabaseName(name);
    database->SetDatabaseType(dbtDbDirectory);
    database->SetExclusive(false);
    database->SetReadOnly(false);
    database->FlushMode = tfmDefault;
    // A stored invoice survives a power cut, not only a killed program.
    database->DurableFlush = true;
    database->SetIndexPageSize(4096);
    database->SetBlobBlockSize(512);
    database->SetLocation(dataDir);
    database->LockingTimeout = 10;
    FDatabases.push_back(std::move(database));
  }
  QvlDatabase1 = FDatabases[0].get();
  QvlDatabase2 = FDatabases[1].get();

  TQvlTable** tables[] = {
#define ORMIDAL_TABLE_SLOT(name) &tbl_##name,
      ORMIDAL_DATAMODULE_TABLES(ORMIDAL_TABLE_SLOT)
#undef ORMIDAL_TABLE_SLOT
  };
  TDataSource** sources[] = {
#define ORMIDAL_SOURCE_SLOT(name) &dsr_##name,
      ORMIDAL_DATAMODULE_TABLES(ORMIDAL_SOURCE_SLOT)
#undef ORMIDAL_SOURCE_SLOT
  };
  const std::vector<Schema::TTable>& schema = Schema::Tables();
  if (schema.size() != std::size(tables)) throw std::logic_error("schema and data module differ");
  for (size_t i = 0; i < schema.size(); ++i) {
    auto table = std::make_unique<TQvlTable>();
    table->SetName("tbl_" + schema[i].ShortName);
    table->SetDatabaseName(schema[i].DatabaseName());
    table->SetTableName(schema[i].Name);
    table->SetIndexName(schema[i].DesignIndex);
    std::vector<std::string> amounts;
    for (const Schema::TColumn& column : schema[i].Columns)
      if (column.Amount) amounts.push_back(column.Name);
    table->SetAmountFieldNames(std::move(amounts));
    auto source = std::make_unique<TDataSource>();
    source->SetName("dsr_" + schema[i].ShortName);
    source->SetDataSet(table.get());
    *tables[i] = table.get();
    *sources[i] = source.get();
    FTableOrder.push_back(table.get());
    FTables.push_back(std::move(table));
    FSources.push_back(std::move(source));
  }
  for (size_t i = 0; i < schema.size(); ++i) {
    if (schema[i].Master.empty()) continue;
    const auto master = std::find_if(schema.begin(), schema.end(), [&](const Schema::TTable& t) {
      return t.Name == schema[i].Master;
    });
    FTableOrder[i]->SetMasterSource(FSources[size_t(master - schema.begin())].get());
    FTableOrder[i]->SetMasterFields(schema[i].MasterField);
  }
}

TQvlTable* TDataModule2::TableByShortName(std::string_view shortName) const {
  for (TQvlTable* table : FTableOrder)
    if (std::string_view(table->Name()).substr(4) == shortName) return table;
  return nullptr;
}

void TDataModule2::BindEvents() {
  for (TQvlTable* table : FTableOrder) {
    if (table == tbl_Stat_tmp) continue;
    table->OnDeleteError = [this](TDataSet& dataSet, EDatabaseError& error, TDataAction& action) {
      HandleError(TOperation::Delete, dataSet, error, action);
    };
    table->OnEditError = [this](TDataSet& dataSet, EDatabaseError& error, TDataAction& action) {
      HandleError(TOperation::Edit, dataSet, error, action);
    };
    table->OnPostError = [this](TDataSet& dataSet, EDatabaseError& error, TDataAction& action) {
      HandleError(TOperation::Post, dataSet, error, action);
    };
  }
  for (TQvlTable* table : {tbl_Partner, tbl_TE_Kisert_felhh, tbl_TE_kisert_tip, tbl_Cimtar,
                           tbl_T_Ctip, tbl_Termek, tbl_MNB_Arf})
    table->BeforeDelete = [this](TDataSet& dataSet) { ConfirmDelete(dataSet); };

  tbl_Vev_sz_k->BeforeEdit = [this](TDataSet& d) { SaveKey(d, "SZLASZ", v_vvszkszlasz); };
  tbl_Szall_sz_t->BeforeEdit = [this](TDataSet& d) { SaveKey(d, "SZLASZ", v_szsztszlasz); };
  tbl_Alv_telj->BeforeEdit = [this](TDataSet& d) { SaveKey(d, "SZLASZ", v_alvtszlasz); };
  tbl_Egy_Kov_Kot->BeforeEdit = [this](TDataSet& d) { SaveKey(d, "BIZONYLAT", v_ekkbizsz); };
  tbl_Termek->BeforeEdit = [this](TDataSet& d) { SaveKey(d, "MEGNEV", v_termnev); };
  tbl_Iktatas->BeforeEdit = [this](TDataSet& d) { IktatasBeforeEdit(d); };

  const std::pair<TClaimHead, TQvlTable*> settlements[] = {
      {TClaimHead::VevSzk, tbl_Vev_sz_k_tet},
      {TClaimHead::SzallSzt, tbl_Szall_sz_t_tet},
      {TClaimHead::AlvTelj, tbl_Alv_telj_tet},
      {TClaimHead::EgyKovKot, tbl_Egy_Kov_Kot_tet}};
  for (const auto& [head, settlement] : settlements)
    ClaimHeadTable(head).BeforePost = [this, head, settlement](TDataSet&) {
      if (RefuseTakenClaimKey(head)) Abort();
      CascadeKey(head, ClaimHeadTable(head), *settlement, ClaimKeyRules[int(head)].Column);
    };
  for (TQvlTable* head : {tbl_Vev_sz_k, tbl_Szall_sz_t, tbl_Alv_telj, tbl_Egy_Kov_Kot})
    head->AfterPost = [this, head](TDataSet&) {
      if (FCascadeHead == head) EndCascade(true);
    };
  tbl_Iktatas->BeforePost = [this](TDataSet& d) { CheckRegistryAddress(d); };

  tbl_Partner->AfterScroll = [this](TDataSet&) {
    UpdateViews(TViewEvent::PartnerScroll, [this] {
      return TViewUpdate{FormatPartnerAddress(), std::nullopt, std::nullopt};
    });
  };
  tbl_Vev_sz_k->AfterScroll = [this](TDataSet&) {
    UpdateViewsWithPartner(TViewEvent::VevSzkScroll, *tbl_Vev_sz_k, "VEVO", *tbl_Vev_sz_k_tet);
  };
  tbl_Szall_sz_t->AfterScroll = [this](TDataSet&) {
    UpdateViewsWithPartner(TViewEvent::SzallSztScroll, *tbl_Szall_sz_t, "SZALL",
                           *tbl_Szall_sz_t_tet);
  };
  tbl_Alv_telj->AfterScroll = [this](TDataSet&) {
    UpdateCountViews(TViewEvent::AlvTeljScroll, *tbl_Alv_telj_tet);
  };
  tbl_Egy_Kov_Kot->AfterScroll = [this](TDataSet&) {
    UpdateCountViews(TViewEvent::EgyKovKotScroll, *tbl_Egy_Kov_Kot_tet);
  };
  tbl_Szig_sz_ny->AfterScroll = [this](TDataSet&) {
    UpdateColourViews(TViewEvent::SzigSzNyScroll, *tbl_Szig_sz_ny, "STORNVA", false);
  };
  tbl_TE_Kisert->AfterScroll = [this](TDataSet&) {
    UpdateColourViews(TViewEvent::TEKisertScroll, *tbl_TE_Kisert, "STORNVA", false);
  };
  tbl_Iktatas->AfterScroll = [this](TDataSet&) {
    UpdateColourViews(TViewEvent::IktatasScroll, *tbl_Iktatas, "STORNO", true);
  };
  tbl_Termek->AfterScroll = [this](TDataSet&) {
    UpdateCountViews(TViewEvent::TermekScroll, *tbl_Rakt_mozg);
  };
  tbl_Termek->AfterDelete = [this](TDataSet&) {
    UpdateCountViews(TViewEvent::TermekDelete, *tbl_Termek);
  };
  tbl_Partner->AfterDelete = [this](TDataSet&) {
    UpdateCountViews(TViewEvent::PartnerDelete, *tbl_Partner);
  };
  tbl_MNB_Arf->AfterDelete = [this](TDataSet&) {
    UpdateCountViews(TViewEvent::MnbArfChange, *tbl_MNB_Arf);
  };
  tbl_MNB_Arf->AfterPost = tbl_MNB_Arf->AfterDelete;
}

// ---- opening and closing ----------------------------------------------------------------

// A table that another user is writing at this moment refuses to open for a few
// milliseconds (its lock file busy, or held alone for a moment by another user's start):
// the program then waits, as it does for the counters, instead of failing its start.
void TDataModule2::OpenAll() {
  QvlDatabase1->Open();
  QvlDatabase2->Open();
  for (TQvlTable* table : FTableOrder) {
    try {
      RetryWhileLocked([table] { table->Open(); });
    } catch (const EDatabaseError& error) {
      // Some of the engine's texts name only a part of the table ("The index NEV does not
      // exist"): the table goes in front of those.
      const std::string text = error.what();
      if (text.find('"' + table->TableName() + '"') != std::string::npos) throw;
      throw EDatabaseError("Opening table \"" + table->TableName() + "\": " + text);
    }
  }
}

// Every table and both connections close whatever fails on the way (changes the engine
// could not write, a lock file whose holder stopped): nothing of this user stays locked
// while the program's error message shows the first failure.
void TDataModule2::CloseAll() {
  std::exception_ptr failure;
  const auto close = [&failure](const std::function<void()>& step) {
    try {
      step();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  };
  for (TQvlTable* table : FTableOrder) {
    if (table == tbl_M_naplo) continue;
    close([table] { table->Close(); });
    if (table == tbl_T_Ctip) close([this] { tbl_M_naplo->Close(); });
  }
  if (FCascadeHead) close([this] { EndCascade(false); });
  for (TQvlDatabase* database : {QvlDatabase1, QvlDatabase2}) {
    try {
      database->Close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- failed operations ------------------------------------------------------------------

// The engine's codes of a refusal because another session holds the table or the record
// ("Table is locked by another session", "Record is being edited by another user",
// "Locking error"); the session's last error carries them negated. Anything else is a
// failure of another kind.
bool IsLockRefusal(const EDatabaseError& error) {
  const auto* engine = dynamic_cast<const EQuorvelError*>(&error);
  if (!engine) return false;
  const int reason = std::abs(int(engine->Reason));
  return engine->QvlError == QVL_ERR_TABLE_LOCKED || reason == 103 || reason == 104 ||
         reason == 105 || reason == 108 || reason == 110;
}

namespace {
TLockWaitClock& LockWaitClock() {
  static TLockWaitClock clock;
  return clock;
}
std::chrono::steady_clock::time_point LockWaitNow() {
  const TLockWaitClock& clock = LockWaitClock();
  return clock ? clock() : std::chrono::steady_clock::now();
}
} // namespace

void SetLockWaitClock(TLockWaitClock clock) {
  LockWaitClock() = std::move(clock);
}

TLockWait::TLockWait() : FStart(LockWaitNow()) {}

bool TLockWait::Again(const EDatabaseError& error) {
  if (!IsLockRefusal(error) || LockWaitNow() - FStart >= Limit) return false;
  // Each attempt waited the engine's time-out already; the pause keeps the users' tries
  // from meeting in step.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

// Another user's lock: ask whether to try again (Yes runs the operation again at once, No
// gives it up silently). Any other failure is no lock: its own message, then the silent
// end, so the user is never asked to wait for a lock that does not exist.
void TDataModule2::HandleError(TOperation operation, TDataSet& dataSet, EDatabaseError& error,
                               TDataAction& action) {
  if (IsLockRefusal(error)) {
    static const QString questions[] = {
        QStringLiteral(
            "Adatrekord nem törölhető (másik felhasználó zárolta) ! Megpróbáljuk újra ?"),
        QStringLiteral(
            "Adatrekord nem szerkeszthető (másik felhasználó zárolta) ! Megpróbáljuk újra ?"),
        QStringLiteral("Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! "
                       "Megpróbáljuk újra ?")};
    const bool retry = MessageDlg(questions[int(operation)], Attention, mbYesNo) == mrYes;
    action = retry ? daRetry : daAbort;
  } else {
    MessageDlg(QString::fromStdString(error.Message()), QStringLiteral("Hiba történt:"), mbOK);
    action = daAbort;
  }
  // A head's post given up ends its key cascade: the rewritten settlement rows go back.
  if (action != daRetry && operation == TOperation::Post && FCascadeHead == &dataSet)
    EndCascade(false);
}

// ---- delete confirmations, saved keys, registry checks ----------------------------------

void TDataModule2::ConfirmDelete(TDataSet&) {
  if (MessageDlg(QStringLiteral("Biztosan töröljük ?"), Attention, mbYesNo) != mrYes) Abort();
}

void TDataModule2::SaveKey(TDataSet& dataSet, const char* column, QString& field) {
  field = QString::fromStdString(dataSet.FieldByName(column)->AsString());
}

void TDataModule2::IktatasBeforeEdit(TDataSet& dataSet) {
  SaveKey(dataSet, "ISZ", v_isz);
  if (dataSet.FieldByName("STORNO")->AsBoolean()) {
    MessageDlg(QStringLiteral("Ez az iktatás sztornózva van, ezért nem módosítható !"), Attention,
               mbOK);
    Abort();
  }
}

void TDataModule2::CheckRegistryAddress(TDataSet& dataSet) {
  if (!FormShowing("TForm57")) return;
  if (dataSet.FieldByName("CIM")->AsString().empty()) {
    MessageDlg(QStringLiteral("Cím megadása kötelező !!!"), Attention, mbOK);
    Abort();
  }
}

// ---- the key cascade --------------------------------------------------------------------

void TDataModule2::RegisterKeySource(TClaimHead head, TKeySource source) {
  for (auto& [registered, existing] : FKeySources)
    if (registered == head) {
      existing = std::move(source);
      return;
    }
  FKeySources.emplace_back(head, std::move(source));
}

// Before the head's post: while its modification form shows and the key in its key edit
// differs from the settlement rows', every settlement row of the claim gets the new key.
// The settlement view follows the stored head, so each rewritten row leaves it and the
// refresh brings the next one up; the loop stops when the view is empty, and at the
// latest after as many rows as it held at the start. The rewrites and the head's post are
// one transaction of QvlDatabase1: a refusal or failure anywhere (a No to a settlement
// row's retry question, the head's post given up) takes every rewritten row back.
void TDataModule2::CascadeKey(TClaimHead head, TQvlTable& headTable, TQvlTable& settlement,
                              const char* column) {
  const auto source = std::find_if(FKeySources.begin(), FKeySources.end(),
                                   [head](const auto& entry) { return entry.first == head; });
  if (source == FKeySources.end() || !source->second.Showing()) return;
  if (settlement.IsEmpty()) return;
  HourglassCursor wait;
  const std::string key = source->second.KeyText().toStdString();
  if (settlement.FieldByName(column)->AsString() == key) return;
  if (FCascadeHead) EndCascade(false); // a head's post that ended without a word
  const bool own = !QvlDatabase1->InTransaction();
  if (own) QvlDatabase1->StartTransaction();
  try {
    int rows = settlement.RecordCount();
    settlement.First();
    while (!settlement.Eof() && rows-- > 0) {
      settlement.Edit();
      settlement.FieldByName(column)->SetAsString(key);
      settlement.Post();
      settlement.Refresh();
    }
  } catch (...) {
    if (settlement.State() == dsEdit) settlement.Cancel();
    if (own) {
      QvlDatabase1->Rollback();
      settlement.Refresh();
    }
    throw;
  }
  if (own) {
    FCascadeHead = &headTable;
    FCascadeSettlement = &settlement;
  }
}

TQvlTable& TDataModule2::ClaimHeadTable(TClaimHead head) const {
  TQvlTable* const heads[] = {tbl_Vev_sz_k, tbl_Szall_sz_t, tbl_Alv_telj, tbl_Egy_Kov_Kot};
  return *heads[int(head)];
}

bool TDataModule2::RefuseTakenClaimKey(TClaimHead head) {
  const TClaimKeyRule& rule = ClaimKeyRules[int(head)];
  TQvlTable& table = ClaimHeadTable(head);
  const std::string key = table.FieldByName(rule.Column)->AsString();
  // An edit keeps its own key unasked: the stored row under it is this claim.
  std::optional<std::string> own;
  if (table.State() == dsEdit) {
    own = (this->*rule.SavedKey).toStdString();
    if (key == *own) return false;
  } else if (table.State() != dsInsert) {
    return false;
  }
  TQvlTable lookup;
  lookup.SetDatabaseName(table.DatabaseName());
  lookup.SetTableName(table.TableName());
  lookup.SetReadOnly(true);
  lookup.SetIndexName(rule.Column);
  RetryWhileLocked([&] { lookup.Open(); });
  // Keys are told apart as the lists show them, without the blanks around them: every
  // stored spelling of the trimmed key with blanks before or after it, as long as the field
  // holds, is looked up through the key index (which compares as the settlement rows' link
  // does). An edited row found under its own old key is this claim.
  const QString shown = QString::fromStdString(key).trimmed();
  const std::string core = shown.toStdString();
  const int room = std::max(0, lookup.FieldByName(rule.Column)->Size() - int(shown.size()));
  bool taken = false;
  for (int before = 0; before <= room && !taken; ++before)
    for (int after = 0; before + after <= room && !taken; ++after)
      taken = lookup.FindKey({Variant(std::string(size_t(before), ' ') + core +
                                      std::string(size_t(after), ' '))}) &&
              !(own && lookup.FieldByName(rule.Column)->AsString() == *own);
  lookup.Close();
  if (taken) MessageDlg(QString::fromUtf8(rule.Refusal).arg(shown), Attention, mbOK);
  return taken;
}

void TDataModule2::EndCascade(bool commit) {
  TQvlTable* settlement = FCascadeSettlement;
  FCascadeHead = nullptr;
  FCascadeSettlement = nullptr;
  if (!QvlDatabase1->InTransaction()) return;
  if (commit) {
    QvlDatabase1->Commit();
    return;
  }
  QvlDatabase1->Rollback();
  if (settlement && settlement->Active()) settlement->Refresh();
}

// ---- updates of other forms -------------------------------------------------------------

void TDataModule2::RegisterView(TViewEvent event, std::string formId, TViewCallback callback) {
  FViews.push_back({event, std::move(formId), std::move(callback)});
}

void TDataModule2::UnregisterViews(std::string_view formId) {
  std::erase_if(FViews, [formId](const TView& view) { return view.FormId == formId; });
}

// Copies: a callback may register or unregister views.
std::vector<TViewCallback> TDataModule2::CallbacksOf(TViewEvent event,
                                                     std::string_view formId) const {
  std::vector<TViewCallback> callbacks;
  for (const TView& view : FViews)
    if (view.Event == event && view.FormId == formId) callbacks.push_back(view.Callback);
  return callbacks;
}

void TDataModule2::UpdateView(TViewEvent event, std::string_view formId,
                              const TViewUpdate& update) {
  if (!FormShowing(formId)) return;
  for (const TViewCallback& callback : CallbacksOf(event, formId))
    callback(update);
}

QString TDataModule2::FormatPartnerAddress() const {
  return FormatPartnerAddress(*tbl_Partner);
}

QString TDataModule2::FormatPartnerAddress(const TQvlTable& partner) {
  return Text(partner, "IRSZAM") + " " + Text(partner, "TELEP") + ", " + Text(partner, "UTCA") +
         " " + Text(partner, "HAZSZ");
}

void TDataModule2::UpdateViews(TViewEvent event, const std::function<TViewUpdate()>& makeUpdate,
                               bool firstShowingOnly) {
  const TViewRoute& route = RouteOf(event);
  for (std::string_view formId : route.Forms) {
    if (!route.Always && !FormShowing(formId)) continue;
    std::vector<TViewCallback> callbacks = CallbacksOf(event, formId);
    if (!callbacks.empty()) {
      const TViewUpdate update = makeUpdate();
      for (const TViewCallback& callback : callbacks)
        callback(update);
    }
    if (firstShowingOnly) return;
  }
}

// Per showing form: look the head's partner up in Partner by name (a database error there
// is reported and counts as not found), write its address when found, then the count of
// the claim's items. A found partner becomes Partner's current record.
void TDataModule2::UpdateViewsWithPartner(TViewEvent event, TQvlTable& head,
                                          const char* partnerColumn, TQvlTable& items) {
  UpdateViews(event, [&] {
    HourglassCursor wait;
    TViewUpdate update;
    bool found = false;
    try {
      tbl_Partner->SetIndexName("NEV");
      found = tbl_Partner->FindKey({Variant(head.FieldByName(partnerColumn)->AsString())});
    } catch (const EDatabaseError&) {
      MessageDlg(QStringLiteral("Hiba történt !!!"), QStringLiteral("Partner keresés:"), mbOK);
    }
    if (found) update.PartnerAddress = FormatPartnerAddress();
    update.Count = CountText(items);
    return update;
  });
}

void TDataModule2::UpdateCountViews(TViewEvent event, TQvlTable& counted) {
  UpdateViews(event, [&] { return TViewUpdate{std::nullopt, CountText(counted), std::nullopt}; });
}

void TDataModule2::UpdateColourViews(TViewEvent event, TQvlTable& table, const char* column,
                                     bool firstShowingOnly) {
  UpdateViews(
      event,
      [&] {
        return TViewUpdate{std::nullopt, std::nullopt, table.FieldByName(column)->AsBoolean()};
      },
      firstShowingOnly);
}
