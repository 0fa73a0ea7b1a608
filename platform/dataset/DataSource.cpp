/*
 * Carries dataset events and state through data sources to the links of controls and detail
 * datasets. An event enters at TDataSource::DataEvent, passes through NotifyDataLinks, and
 * TDataLink::DataEvent turns it into a virtual call for descendants. State takes its own path:
 * UpdateState recomputes the source's state from the dataset, and links derive their active and
 * editing flags from it. Source and link point at each other, so attaching and detaching change
 * both sides and have the dataset recompute its buffer count.
 */
#include "DataSource.h"

#include "DataSet.h"
#include "DbConsts.h"

#include <algorithm>
#include <set>

// --- TDataSource ---------------------------------------------------------------------

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Runs first because SetState skips the source's own handlers once csDestroying is set, and the
  // detaching below can still change the state.
  Destroying();
  // Links and the dataset forget this source before it goes.
  while (!FDataLinks.empty())
    FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  // Tested before anything changes, so a refused dataset leaves the old one attached.
  if (dataSet && IsLinkedTo(dataSet)) DatabaseError(SCircularDataLink);
  if (FDataSet) FDataSet->RemoveDataSource(this);
  FDataSet = dataSet;
  if (FDataSet) FDataSet->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  FEnabled = value;
  UpdateState();
}

void TDataSource::Edit() {
  // A disabled source has state dsInactive, so it never starts an edit.
  if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  // The visited set ends the walk when the masters form a ring that does not contain this source.
  std::set<const TDataSet*> visited;
  while (dataSet && visited.insert(dataSet).second) {
    const TDataSource* source = dataSet->DataSource();
    if (!source) break;
    if (source == this) return true;
    dataSet = source->DataSet();
  }
  return false;
}

void TDataSource::AddDataLink(TDataLink* link) {
  FDataLinks.push_back(link);
  link->FDataSource = this;
  // The buffer count is raised before the link turns active, because activation places the link's
  // window over those buffers.
  if (FDataSet) FDataSet->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // Cleared first, so that UpdateState below finds no source and turns the link inactive and out
  // of editing.
  link->FDataSource = nullptr;
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  link->UpdateState();
  if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::UpdateState() {
  SetState(FEnabled && FDataSet ? FDataSet->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState state) {
  if (FState == state) return;
  const TDataSetState prior = FState;
  // Stored before the links are told, since they read State() back. Going from dsInactive to
  // dsBrowse fires both handlers below; dsBrowse to dsEdit fires only OnStateChange.
  FState = state;
  NotifyDataLinks(deUpdateState, 0);
  if (ComponentState() & csDestroying) return;
  if (OnStateChange) OnStateChange(*this);
  if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // A link may leave (or a detail close) while being told: walk a copy and skip the
  // links that left in the meantime.
  const std::vector<TDataLink*> links = FDataLinks;
  for (const bool visual : {true, false})
    for (TDataLink* link : links)
      if (link->FVisualControl == visual &&
          std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
        link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the inactive test, as this event is what brings a source out of dsInactive.
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
  case deFieldChange:
    if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
    break;
  case deRecordChange:
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange:
    if (OnDataChange) OnDataChange(*this, nullptr);
    break;
  case deUpdateRecord:
    if (OnUpdateData) OnUpdateData(*this);
    break;
  default:
    break;
  }
}

// --- TDataLink -----------------------------------------------------------------------

TDataLink::~TDataLink() {
  if (FDataSource) {
    // Leave without telling this (half-destroyed) link anything.
    TDataSource* source = FDataSource;
    FDataSource = nullptr;
    source->FDataLinks.erase(
        std::remove(source->FDataLinks.begin(), source->FDataLinks.end(), this),
        source->FDataLinks.end());
    if (source->FDataSet) source->FDataSet->UpdateBufferCount();
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  // A detail whose master chain would lead back to it would follow itself for ever.
  if (source)
    if (const auto* detail = dynamic_cast<const TDetailDataLink*>(this))
      if (const TDataSet* dataSet = detail->GetDetailDataSet();
          dataSet && dataSet->IsLinkedTo(source))
        DatabaseError(SCircularDataLink);
  // Detaching before attaching takes the link through inactive, so a move between two open
  // datasets still calls ActiveChanged and lets descendants look up their fields again.
  if (FDataSource) FDataSource->RemoveDataLink(this);
  if (source) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  // Turning read-only during an edit ends the link's editing while the dataset stays in its state.
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  if (count < 1) count = 1;
  if (FBufferCount == count) return;
  FBufferCount = count;
  if (FActive) {
    // Fits the window to the new size first, then again after the dataset has adjusted its
    // buffers, which can move the active record.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataSet = DataSet();
  return FActive && dataSet ? dataSet->FActiveRecord - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int value) {
  TDataSet* dataSet = DataSet();
  if (!FActive || !dataSet) return;
  const int index = value + FFirstRecord;
  // The lower limit of 1 admits index 0 when the dataset has no records; other positions out of
  // range are ignored.
  if (index >= 0 && index < std::max(dataSet->FRecordCount, 1)) dataSet->SetActiveRecord(index);
}

int TDataLink::RecordCount() const {
  const TDataSet* dataSet = DataSet();
  if (!FActive || !dataSet) return 0;
  return std::clamp(dataSet->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, change events caused by writing the control's value do not come back as
  // RecordChanged. It is cleared on a throw too, or the link would stay deaf to them.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  // Active goes first, so a descendant has found its field before EditingChanged asks whether it
  // can be modified.
  SetActive(FDataSource && FDataSource->State() != dsInactive);
  SetEditing(FDataSource && IsEditMode(FDataSource->State()) && !FReadOnly);
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  if (value) UpdateRange();
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  EditingChanged();
}

// Keeps the window inside the dataset's buffers and the active record inside the window.
void TDataLink::UpdateRange() {
  const TDataSet* dataSet = DataSet();
  if (!dataSet) return;
  // With active record 7, 10 records and a window of 5, the first record may lie from 3 to 5: a
  // first of 0 becomes 3, and 9 becomes 5. The outer max keeps the bounds in order, as std::clamp
  // requires.
  const int lowest = std::max(0, dataSet->FActiveRecord - FBufferCount + 1);
  const int highest = std::max(
      lowest, std::min(dataSet->FActiveRecord, std::max(0, dataSet->FRecordCount - FBufferCount)));
  FFirstRecord = std::clamp(FFirstRecord, lowest, highest);
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
  case deFieldChange:
  case deRecordChange:
    if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
    break;
  case deDataSetChange:
  case deDataSetScroll:
  case deLayoutChange: {
    int count = 0;
    if (FDataSource->State() != dsSetKey) {
      // A scroll shifted the buffers by info: the window follows its records, then moves
      // as little as needed to hold the active record.
      const int first = FFirstRecord + (event == deDataSetScroll ? static_cast<int>(info) : 0);
      // If the window starts at 6 and info is -2, first is 4 and last is 8. Active record 10 then
      // gives count 2 and a new first of 6; active record 3 gives count -1 and a first of 3.
      const int last = first + FBufferCount - 1;
      const int active = DataSet()->FActiveRecord;
      if (active > last)
        count = active - last;
      else if (active < first)
        count = active - first;
      FFirstRecord = first + count;
      // Skipped for a scroll, because a further shift would not be included in the count passed to
      // DataSetScrolled.
      if (event != deDataSetScroll) UpdateRange();
    }
    if (event == deDataSetChange)
      DataSetChanged();
    else if (event == deDataSetScroll)
      DataSetScrolled(count);
    else
      LayoutChanged();
    break;
  }
  case deUpdateRecord:
    UpdateRecord();
    break;
  case deCheckBrowseMode:
    CheckBrowseMode();
    break;
  case deFocusControl:
    FocusControl(reinterpret_cast<TField**>(info));
    break;
  default:
    break;
  }
}

// --- TMasterDataLink -----------------------------------------------------------------

void TMasterDataLink::SetFieldNames(const std::string& names) {
  if (FFieldNames == names) return;
  FFieldNames = names;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  FFields.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      // Drops a partly filled list, so the detail never follows only some of its master fields.
      FFields.clear();
      throw;
    }
  }
  if (FDataSet->Active() && !(FDataSet->ComponentState() & csDestroying)) {
    if (Active() && !FFields.empty()) {
      if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
      OnMasterDisable();
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

// Master moves arrive here with a null field through the base DataSetScrolled and DataSetChanged,
// and count as a change of the watched fields.
void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() != dsSetKey && FDataSet->Active() && !FFields.empty() &&
      (!field || std::find(FFields.begin(), FFields.end(), field) != FFields.end()) &&
      OnMasterChange)
    OnMasterChange();
}

// --- TFieldDataLink ------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (FFieldName == name) return;
  FFieldName = name;
  UpdateField();
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField && FField->CanModify();
}

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  // This is the class's own FEditing, not the base one: it also requires a field that can be
  // modified.
  return FEditing;
}

void TFieldDataLink::Reset() {
  FModified = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateField() {
  // Cleared before the lookup, so a throw from FieldByName leaves no stale field behind.
  FField = nullptr;
  if (Active() && !FFieldName.empty()) FField = DataSet()->FieldByName(FFieldName);
  SetEditingState(TDataLink::Editing() && CanModify());
  FModified = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::SetEditingState(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  FModified = false;
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange();
}

void TFieldDataLink::EditingChanged() {
  SetEditingState(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::FocusControl(TField** field) {
  // A null *field means an earlier link already took the focus, so one request focuses one
  // control.
  if (field && *field && *field == FField && OnFocusControl && OnFocusControl()) *field = nullptr;
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
  if (field && field != FField) return;
  FModified = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  if (FField && OnUpdateData) OnUpdateData();
  // Cleared after the handler, so a value whose writing throws still counts as pending.
  FModified = false;
}
