// Data sources and data links: how controls and detail datasets follow a dataset.
//
// A data source stands between one dataset and any number of data links. The dataset
// tells its data sources of every event (TDataEvent); each source passes the events to its
// links, which turn them into calls of their virtual operations (ActiveChanged,
// RecordChanged, DataSetScrolled, UpdateData, ...). A link has its own window of BufferCount
// records inside the dataset's buffer ring, starting at its first record; the dataset's
// buffer count is the largest any link asks for.
//
// Links of visual controls are told first, then the others (detail datasets).
#pragma once

#include "Classes.h"
#include "DbTypes.h"

#include <functional>
#include <string>
#include <vector>

class TDataSet;
class TDataLink;
class TDataSource;
class TField;

using TDataSourceNotifyEvent = std::function<void(TDataSource& source)>;
using TDataChangeEvent = std::function<void(TDataSource& source, TField* field)>;

class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return FDataSet; }
  // A dataset whose master chain leads back to this source raises EDatabaseError
  // "Circular datalinks are not allowed".
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // Typing into a control puts the dataset into edit state.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // The dataset's state; inactive without a dataset or while disabled.
  TDataSetState State() const { return FState; }
  // Puts the dataset into edit state when AutoEdit allows it and it browses.
  void Edit();
  // True when following master data sources from dataSet leads to this source.
  bool IsLinkedTo(const TDataSet* dataSet) const;
  int DataLinkCount() const { return static_cast<int>(FDataLinks.size()); }

  TDataSourceNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TDataSourceNotifyEvent OnUpdateData;

private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetState(TDataSetState state);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  TDataSetState FState = dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
};

// A link to a data source. Descendants override the virtual operations to follow the
// dataset; the link removes itself from its source when destroyed.
class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  // The link of a detail dataset refuses a source whose dataset is that detail or has it
  // among its masters: EDatabaseError "Circular datalinks are not allowed".
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The source's dataset is open.
  bool Active() const { return FActive; }
  // The dataset is in edit, insert or key state and the link is not read-only.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The number of records the link shows; the dataset buffers at least as many.
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int count);
  // The current record's position in the link's window, and the records in the window.
  int ActiveRecord() const;
  // Makes another record of the window the dataset's active one for reading (a grid
  // painting its rows); set it back afterwards.
  void SetActiveRecord(int value);
  int RecordCount() const;
  // Asks the source to put the dataset into edit state; true when editing.
  bool Edit();
  // Gathers the control's pending value (UpdateData).
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window moved by distance records.
  virtual void DataSetScrolled(int distance) {
    (void)distance;
    DataSetChanged();
  }
  virtual void EditingChanged() {}
  // field is the address of the field to focus; a link that takes the focus sets it to
  // null.
  virtual void FocusControl(TField** field) { (void)field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  // A field's value changed (field), or the whole record (null).
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}
  // Links of controls are told before the others.
  void SetVisualControl(bool value) { FVisualControl = value; }
  bool VisualControl() const { return FVisualControl; }

private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();

  TDataSource* FDataSource = nullptr;
  int FFirstRecord = 0;
  int FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  bool FVisualControl = false;
};

// A link through which a detail dataset follows its master.
class TDetailDataLink : public TDataLink {
public:
  virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master data source: it watches the master fields
// named in FieldNames and calls OnMasterChange when the master moves or one of them
// changes (not while the master enters key values), OnMasterDisable when the master
// closes or no field is watched.
class TMasterDataLink : public TDetailDataLink {
public:
  explicit TMasterDataLink(TDataSet* dataSet) : FDataSet(dataSet) {}

  TDataSet* GetDetailDataSet() const override { return FDataSet; }
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& names);
  // The master fields named in FieldNames, while the master is open.
  const std::vector<TField*>& Fields() const { return FFields; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

private:
  TDataSet* FDataSet;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

// The link of a control to one field: the control shows the field's value, takes edits
// and hands its value back when the dataset gathers pending values.
class TFieldDataLink : public TDataLink {
public:
  TFieldDataLink() { SetVisualControl(true); }

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return FField; }
  TComponent* Control() const { return FControl; }
  void SetControl(TComponent* control) { FControl = control; }
  // The field can be changed through this link.
  bool CanModify() const;
  // Puts the dataset into edit state when the field can be changed; true when editing.
  bool Edit();
  // The control's value changed: it is handed back at the next UpdateRecord.
  void Modified() { FModified = true; }
  // Whether the control holds a change not yet handed back.
  bool IsModified() const { return FModified; }
  // Drops the control's change and shows the field's value again.
  void Reset();
  bool Editing() const { return FEditing; }

  std::function<void()> OnDataChange;    // show the field's value
  std::function<void()> OnEditingChange; // Editing changed
  std::function<void()> OnUpdateData;    // write the control's value into the field
  std::function<void()> OnActiveChange;  // the dataset opened or closed
  // Asked to focus the control; answers whether it took the focus.
  std::function<bool()> OnFocusControl;

protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField** field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

private:
  void UpdateField();
  void SetEditingState(bool value);

  std::string FFieldName;
  TField* FField = nullptr;
  TComponent* FControl = nullptr;
  bool FModified = false;
  bool FEditing = false;
};
