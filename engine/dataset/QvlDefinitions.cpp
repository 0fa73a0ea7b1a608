/*
 * Implements the definition lists that dataset and database components keep of tables, columns,
 * foreign keys and full-text indexes. The column part is the intricate one: an engine column holds
 * only what the framework definition lacks and reaches the rest through the ID of its partner in
 * the base collection. Index access pairs definitions on demand, and destroying an item takes its
 * partner along unless the whole collection is going down. Copies run inside an update bracket on
 * the collection. Foreign keys and full-text indexes refill themselves through the reader
 * interface of the dataset they are bound to.
 */
#include "QvlDefinitions.h"

#include "DataSet.h"
#include "DbConsts.h"
#include "QvlDatabase.h"
#include "QvlDbConsts.h"

namespace {

// Only the letters a to z are folded, whatever the locale: "Kunde" equals "KUNDE", while bytes of
// non-ASCII letters must match exactly. The length test comes first, so b[i] stays in range.
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Runs body inside the collection's update bracket (when there is a collection).
template <class F> void InUpdate(TCollection* collection, F&& body) {
  if (collection) collection->BeginUpdate();
  try {
    body();
  } catch (...) {
    // BeginUpdate and EndUpdate must balance, so the bracket is closed here too before the
    // exception travels on.
    if (collection) collection->EndUpdate();
    throw;
  }
  if (collection) collection->EndUpdate();
}

} // namespace

// --- TQvlBaseTableDefs ---------------------------------------------------------------

void TQvlBaseTableDef::SetUseEditLocks(bool value) {
  if (value == FUseEditLocks) return;
  FUseEditLocks = value;
  // An item outside a table list gives a null cast and just stores the flag; the same holds while
  // the database is not connected.
  auto* defs = dynamic_cast<TQvlBaseTableDefs*>(Collection());
  if (defs && defs->Database() && defs->Database()->Connected())
    defs->Database()->SetTableProperties(Name(), value);
}

TQvlBaseTableDefs::TQvlBaseTableDefs(TQvlDatabase* database)
    : TOwnedCollection(database), FDatabase(database) {}

std::unique_ptr<TCollectionItem> TQvlBaseTableDefs::NewItem() {
  return std::make_unique<TQvlBaseTableDef>();
}

TQvlBaseTableDef* TQvlBaseTableDefs::AddTableDef(const std::string& name) {
  auto* def = static_cast<TQvlBaseTableDef*>(Add());
  def->SetName(name);
  return def;
}

int TQvlBaseTableDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(Items(i)->DisplayName(), name)) return i;
  return -1;
}

TQvlBaseTableDef* TQvlBaseTableDefs::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : Items(index);
}

// --- TQvlFieldDef --------------------------------------------------------------------

TQvlFieldDef::~TQvlFieldDef() {
  TQvlFieldDefs* defs = Defs();
  // The base definition is left alone when the item has no collection, when the collection is
  // being destroyed, or when no base collection is set.
  if (!defs || defs->FDestroying || !defs->FBaseFieldDefs) return;
  if (TCollectionItem* base = defs->FBaseFieldDefs->FindItemID(FFieldDefId))
    defs->FBaseFieldDefs->Delete(base->Index());
}

// The cast is unchecked, so an item of this type may only ever live in a TQvlFieldDefs.
TQvlFieldDefs* TQvlFieldDef::Defs() const {
  return static_cast<TQvlFieldDefs*>(Collection());
}

TFieldDef* TQvlFieldDef::BaseDef() const {
  const TQvlFieldDefs* defs = Defs();
  if (!defs || !defs->FBaseFieldDefs) return nullptr;
  // The lookup goes by ID rather than index, so the pairing survives when definitions are moved or
  // others are deleted.
  return static_cast<TFieldDef*>(defs->FBaseFieldDefs->FindItemID(FFieldDefId));
}

TFieldDef& TQvlFieldDef::Base() const {
  TFieldDef* base = BaseDef();
  if (!base) DatabaseError(SFieldDefDoesNotExist);
  return *base;
}

TQvlDbDataType TQvlFieldDef::DataTypeQvl() const {
  const TFieldType baseType = Base().DataType();
  // The cached type is kept as long as it still maps to the base type, which preserves engine
  // types that share one framework type. The member is mutable because this read may replace it.
  if (baseType != DataTypeToFieldType(FDataTypeQvl)) FDataTypeQvl = FieldTypeToDataType(baseType);
  return FDataTypeQvl;
}

void TQvlFieldDef::SetDataTypeQvl(TQvlDbDataType type) {
  FDataTypeQvl = type;
  Base().SetDataType(DataTypeToFieldType(type));
}

void TQvlFieldDef::SetIsSpecial(bool value) {
  // 64 is bit 6 and the other bits stay: options 5 become 69 when set and 5 again when cleared.
  FOptions = value ? uint16_t(FOptions | 64) : uint16_t(FOptions & ~64);
}

std::string TQvlFieldDef::GetDisplayName() const {
  if (const TFieldDef* base = BaseDef()) return base->Name();
  return FOwnName;
}

void TQvlFieldDef::SetDisplayName(const std::string& name) {
  if (TFieldDef* base = BaseDef())
    base->SetName(name);
  else
    FOwnName = name;
}

void TQvlFieldDef::SetIndex(int index) {
  TFieldDef* base = BaseDef();
  TCollectionItem::SetIndex(index);
  if (base) base->SetIndex(index);
}

void TQvlFieldDef::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TQvlFieldDef*>(&source)) {
    InUpdate(Collection(), [&] {
      SetName(other->Name());
      SetDataType(other->DataType());
      // Must follow SetDataType, which changes the base type only. Copying the engine type keeps a
      // dtByte source dtByte, where mapping back from the base type could give another type. The
      // field number and the buffer position and size are not copied.
      FDataTypeQvl = other->DataTypeQvl();
      SetSize(other->Size());
      SetPrecision(other->Precision());
      SetAttributes(other->Attributes());
      SetInternalCalcField(other->InternalCalcField());
      FInitialFieldNo = other->FInitialFieldNo;
      FCalcExpression = other->FCalcExpression;
      FSpec = other->FSpec;
      FOptions = other->FOptions;
    });
    return;
  }
  if (const auto* base = dynamic_cast<const TFieldDef*>(&source)) {
    InUpdate(Collection(), [&] {
      SetName(base->Name());
      SetDataType(base->DataType());
      FDataTypeQvl = FieldTypeToDataType(base->DataType());
      SetSize(base->Size());
      SetPrecision(base->Precision());
      SetAttributes(base->Attributes());
      SetInternalCalcField(base->InternalCalcField());
      // A framework definition has no engine specification, so the target keeps its own except for
      // auto-increment columns, which get the same text as in CreateItem.
      if (FDataTypeQvl == dtAutoInc) FSpec = "$1";
    });
    return;
  }
  TCollectionItem::Assign(source);
}

// --- TQvlFieldDefs -------------------------------------------------------------------

TQvlFieldDefs::TQvlFieldDefs(TDataSet* dataSet, TFieldDefs* baseFieldDefs)
    : TOwnedCollection(dataSet), FDataSet(dataSet), FBaseFieldDefs(baseFieldDefs) {}

TQvlFieldDefs::~TQvlFieldDefs() {
  // The base definitions may already be gone with their dataset: items leave them alone.
  FDestroying = true;
  // Clearing has to happen here, while this class's members still exist, because the item
  // destructors read FDestroying and FBaseFieldDefs.
  Clear();
}

std::unique_ptr<TCollectionItem> TQvlFieldDefs::NewItem() {
  return std::make_unique<TQvlFieldDef>();
}

TQvlFieldDef* TQvlFieldDefs::FindPair(int baseId) const {
  // Count and Items are qualified to walk the items really held. This class's own versions follow
  // the base collection, and its Items calls FindPair, so using it here would recurse.
  for (int i = 0; i < TCollection::Count(); ++i) {
    auto* item = static_cast<TQvlFieldDef*>(TCollection::Items(i));
    if (item->FFieldDefId == baseId) return item;
  }
  return nullptr;
}

TQvlFieldDef* TQvlFieldDefs::CreateItem(int baseId) {
  if (!FBaseFieldDefs) DatabaseError(SFieldDefDoesNotExist);
  if (baseId < 0) baseId = FBaseFieldDefs->AddFieldDef()->ID();
  auto item = std::make_unique<TQvlFieldDef>();
  // The ID is set before insertion, so the item is never in the collection unpaired.
  item->FFieldDefId = baseId;
  auto* def = static_cast<TQvlFieldDef*>(InsertItem(std::move(item)));
  // A new item starts as dtUnknown, and this read brings its type in line with the base
  // definition. The BaseDef test avoids the error raised for an ID without a definition.
  if (def->BaseDef() && def->DataTypeQvl() == dtAutoInc) def->FSpec = "$1";
  return def;
}

TQvlFieldDef* TQvlFieldDefs::Items(int index) {
  if (!FBaseFieldDefs) DatabaseError(SFieldDefDoesNotExist);
  // The index counts base definitions; the paired items may be fewer and stand in another order,
  // since pairs are made on first access.
  const int baseId = FBaseFieldDefs->Items(index)->ID();
  if (TQvlFieldDef* pair = FindPair(baseId)) return pair;
  return CreateItem(baseId);
}

TQvlFieldDef* TQvlFieldDefs::Add(const std::string& name, TQvlDbDataType type, int size,
                                 const std::string& collation, bool required) {
  TQvlFieldDef* def = CreateItem(-1);
  def->SetName(name);
  def->SetDataTypeQvl(type);
  if (size > 0) def->SetSize(size);
  def->SetRequired(required);
  // The new base definition is already counted, so numbers start at 1: the third column added gets
  // 3.
  def->Base().SetFieldNo(FBaseFieldDefs->Count());
  // For other types the collation argument is ignored.
  if (type == dtString || type == dtMemo || type == dtWideString || type == dtWideMemo)
    def->SetSpecification(collation);
  return def;
}

TQvlFieldDef* TQvlFieldDefs::Find(std::string_view name) {
  if (!FBaseFieldDefs) DatabaseError(SFieldDefDoesNotExist);
  const TFieldDef* base = FBaseFieldDefs->Find(name);
  // Unlike Items, this makes no missing pair, so the result can be null.
  return FindPair(base->ID());
}

TQvlFieldDef* TQvlFieldDefs::FieldByName(std::string_view name) {
  TQvlFieldDef* def = Find(name);
  if (!def) DatabaseErrorFmt(SQvlFieldNotFound, {name});
  return def;
}

int TQvlFieldDefs::IndexOf(std::string_view name) const {
  // The result is a position in the base collection and therefore fits Items and MoveFieldDef.
  return FBaseFieldDefs ? FBaseFieldDefs->IndexOf(name) : -1;
}

void TQvlFieldDefs::MoveFieldDef(int index, int newIndex) {
  Items(index)->SetIndex(newIndex);
}

void TQvlFieldDefs::Assign(const TPersistent& source) {
  if (auto* other = dynamic_cast<const TQvlFieldDefs*>(&source)) {
    InUpdate(this, [&] {
      Clear();
      // Items is not const because it may create missing pairs, so copying can add items to the
      // source.
      auto& from = const_cast<TQvlFieldDefs&>(*other);
      for (int i = 0; i < from.Count(); ++i) {
        TQvlFieldDef* item = from.Items(i);
        // The empty name and size 0 are placeholders that the item's Assign overwrites; the field
        // number given by Add stays.
        Add(std::string(), item->DataTypeQvl(), 0)->Assign(*item);
      }
    });
    return;
  }
  if (auto* base = dynamic_cast<const TFieldDefs*>(&source)) {
    InUpdate(this, [&] {
      Clear();
      for (int i = 0; i < base->Count(); ++i) {
        const TFieldDef* item = base->Items(i);
        Add(std::string(), FieldTypeToDataType(item->DataType()), 0)->Assign(*item);
      }
    });
    return;
  }
  TOwnedCollection::Assign(source);
}

// --- Foreign keys and full-text indexes ----------------------------------------------

void TQvlDbForeignKeyDef::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TQvlDbForeignKeyDef*>(&source);
  if (!other) {
    TNamedItem::Assign(source);
    return;
  }
  InUpdate(Collection(), [&] {
    SetName(other->Name());
    ParentTableName = other->ParentTableName;
    ParentFields = other->ParentFields;
    ChildFields = other->ChildFields;
    UpdateAction = other->UpdateAction;
    DeleteAction = other->DeleteAction;
  });
}

TQvlDbForeignKeyDef* TQvlForeignKeyDefs::Add(const std::string& parentTableName,
                                           const std::string& parentFields,
                                           const std::string& childFields,
                                           TQvlForeignKeyAction updateAction,
                                           TQvlForeignKeyAction deleteAction) {
  TQvlDbForeignKeyDef* def = Add();
  def->ParentTableName = parentTableName;
  def->ParentFields = parentFields;
  def->ChildFields = childFields;
  def->UpdateAction = updateAction;
  def->DeleteAction = deleteAction;
  return def;
}

int TQvlForeignKeyDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(IntegrityRule(i)->Name(), name)) return i;
  return -1;
}

void TQvlForeignKeyDefs::Update() {
  if (!DataSet()) return;
  // This is a cast across to an interface TDataSet does not itself declare here; it succeeds when
  // the component's class implements both.
  auto* reader = dynamic_cast<TQvlTableDefsReader*>(DataSet());
  if (!reader) throw EInvalidCast("Invalid class typecast");
  UpdateOnce([&] { reader->ReadForeignKeyDefs(*this); });
}

void TQvlFulltextIndexDef::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TQvlFulltextIndexDef*>(&source);
  if (!other) {
    TNamedItem::Assign(source);
    return;
  }
  InUpdate(Collection(), [&] {
    SetName(other->Name());
    Fields = other->Fields;
    Separators = other->Separators;
    Dictionary = other->Dictionary;
    Options = other->Options;
    MinRelevance = other->MinRelevance;
  });
}

TQvlFulltextIndexDef* TQvlFulltextIndexDefs::Add(const std::string& fields,
                                                 const std::string& dictionary,
                                                 TQvlFulltextIndexOptions options,
                                                 int16_t minRelevance) {
  // Name and Separators stay empty; the caller sets them on the returned item.
  TQvlFulltextIndexDef* def = Add();
  def->Fields = fields;
  def->Dictionary = dictionary;
  def->Options = options;
  def->MinRelevance = minRelevance;
  return def;
}

int TQvlFulltextIndexDefs::IndexOf(std::string_view name) const {
  // Uses SameText instead of the ASCII helper, so names differing in the case of a non-ASCII
  // letter may match here but not among foreign keys.
  for (int i = 0; i < Count(); ++i)
    if (SameText(FulltextIndexDef(i)->Name(), name)) return i;
  return -1;
}

void TQvlFulltextIndexDefs::Update() {
  // A null dataset also gives a null reader, so an unbound collection returns quietly without a
  // test of its own.
  auto* reader = dynamic_cast<TQvlTableDefsReader*>(DataSet());
  if (!reader) return;
  UpdateOnce([&] { reader->ReadFulltextIndexDefs(*this); });
}
