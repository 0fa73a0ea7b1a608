/*
 * Checks the definition collections that sit between the engine and the framework. A field
 * definition is a pair: name, size and framework type live in the data set's own FieldDefs, and
 * the engine item adds what the framework has no place for, so changes on either side must show on
 * the other. Foreign key and fulltext definitions have no such partner; they are filled by hand,
 * by Assign, or by Update, which asks the owning table to read them.
 */
#include "DatasetTestSupport.h"
#include "DbConsts.h"
#include "QvlDefinitions.h"

#include <gtest/gtest.h>

#include "StubDataSet.h"

namespace {

// A table component's stand-in for the collections that refill from a table.
class TStubTable : public TStubQvlDataSet, public TQvlTableDefsReader {
public:
  // Counts reads of both kinds, which shows whether an Update really went to the table.
  int Reads = 0;
  void ReadForeignKeyDefs(TQvlForeignKeyDefs& defs) override {
    ++Reads;
    // The reader empties the collection itself before filling it, so a refill does not add to old
    // entries.
    defs.Clear();
    defs.Add("Partner", "Kod", "PartnerKod", tiaCascade, tiaSetNull)->SetName("FK_Partner");
  }
  void ReadFulltextIndexDefs(TQvlFulltextIndexDefs& defs) override {
    ++Reads;
    defs.Clear();
    // The last number is the minimum relevance, which the copy is later checked for.
    defs.Add("Megjegyzes", "Szotar", 1, 3)->SetName("Teljes");
  }
};

} // namespace

TEST(QvlFieldDefs, AddSetsTheBaseDefinitionAndTheSpecification) {
  TStubQvlDataSet dataSet;
  TQvlFieldDefs defs(&dataSet, &dataSet.FieldDefs());
  TQvlFieldDef* kod = defs.Add("KOD", dtString, 10, "Ansi", true);
  EXPECT_EQ(kod->Size(), 10);
  EXPECT_TRUE(kod->Required());
  EXPECT_FALSE(kod->Nullable());
  EXPECT_EQ(kod->DataType(), ftString);
  EXPECT_EQ(kod->Specification(), "Ansi");
  EXPECT_EQ(kod->FieldNo(), 1);
  // The specification "Ansi" is given here too, but an integer column does not keep it, whereas
  // the string column above does.
  TQvlFieldDef* count = defs.Add("DB", dtInteger, 0, "Ansi", false);
  EXPECT_EQ(count->Specification(), "");
  EXPECT_EQ(count->DataType(), ftInteger);
  EXPECT_EQ(count->Size(), 0);
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(dataSet.FieldDefs().Count(), 2);
  EXPECT_EQ(dataSet.FieldDefs().Items(0)->Name(), "KOD");
  EXPECT_EQ(defs.Items(1), count);
  EXPECT_EQ(defs.IndexOf("db"), 1);
}

TEST(QvlFieldDefs, TypeRuleFollowsTheBaseDefinition) {
  TStubQvlDataSet dataSet;
  TQvlFieldDefs defs(&dataSet, &dataSet.FieldDefs());
  // The framework has no byte type in this mapping, so dtByte is stored as ftSmallint and the
  // engine item remembers the finer type.
  TQvlFieldDef* flag = defs.Add("Jelzo", dtByte, 0);
  EXPECT_EQ(flag->DataType(), ftSmallint);
  EXPECT_EQ(flag->DataTypeQvl(), dtByte); // ftSmallint still matches dtByte
  // The remembered dtByte no longer fits the new base type, so the engine type is derived from the
  // base again. In the other direction, setting the engine type rewrites the base type.
  flag->SetDataType(ftInteger);
  EXPECT_EQ(flag->DataTypeQvl(), dtInteger);
  flag->SetDataTypeQvl(dtMemo);
  EXPECT_EQ(flag->DataType(), ftMemo);
  EXPECT_EQ(flag->DataTypeQvl(), dtMemo);
}

TEST(QvlFieldDefs, ItemsArePairedOnDemandWithTheBaseDefinitions) {
  TStubQvlDataSet dataSet;
  TQvlFieldDefs defs(&dataSet, &dataSet.FieldDefs());
  // Added straight to the base collection, so no engine items exist for these two yet.
  dataSet.FieldDefs().Add("Name", ftString, 20);
  dataSet.FieldDefs().Add("Azonosito", ftAutoInc);
  EXPECT_EQ(defs.Count(), 2);                  // the base collection's count
  EXPECT_EQ(defs.Find("Name"), nullptr);       // no pair yet
  EXPECT_EQ(ErrorOf([&] { defs.FieldByName("Name"); }), "Field Name not found");
  // Find tells two cases apart: a name with a base definition but no pair gives null, while a name
  // unknown to the base collection raises.
  EXPECT_EQ(ErrorOf([&] { defs.Find("Nincs"); }), "Field 'Nincs' not found");
  TQvlFieldDef* id = defs.Items(1); // made now
  EXPECT_EQ(id->DataTypeQvl(), dtAutoInc);
  EXPECT_EQ(id->Specification(), "$1");
  EXPECT_EQ(defs.Items(1), id); // the same pair again
  EXPECT_EQ(defs.FieldByName("azonosito"), id);
  EXPECT_EQ(defs.Items(0)->Name(), "Name");
}

TEST(QvlFieldDefs, NamesMovesAndRemovedBaseDefinitions) {
  TStubQvlDataSet dataSet;
  TQvlFieldDefs defs(&dataSet, &dataSet.FieldDefs());
  TQvlFieldDef* a = defs.Add("A", dtString, 5);
  defs.Add("B", dtFloat, 0);
  // The name is held by the base definition, so renaming the item renames the framework's field
  // definition.
  a->SetDisplayName("Elso");
  EXPECT_EQ(dataSet.FieldDefs().Items(0)->Name(), "Elso");
  EXPECT_EQ(a->DisplayName(), "Elso");
  defs.MoveFieldDef(0, 1);
  EXPECT_EQ(dataSet.FieldDefs().Items(1)->Name(), "Elso");
  // The item moved together with its base definition: the same object is now at index 1, and
  // pointers to it stay valid.
  EXPECT_EQ(defs.Items(1), a);

  // The base definition removed under the item: reading it fails clearly.
  dataSet.FieldDefs().Clear();
  EXPECT_EQ(ErrorOf([&] { a->Size(); }), "FieldDef does not exist.");
  EXPECT_EQ(ErrorOf([&] { a->DataTypeQvl(); }), "FieldDef does not exist.");
  // The count follows the base collection, although the item itself still exists and can be asked.
  EXPECT_EQ(defs.Count(), 0);
}

TEST(QvlFieldDefs, DestroyingAnItemFreesItsBaseDefinition) {
  TStubQvlDataSet dataSet;
  TQvlFieldDefs defs(&dataSet, &dataSet.FieldDefs());
  defs.Add("A", dtString, 5);
  defs.Add("B", dtFloat, 0);
  // Qualified to call the base class's Delete, so that it is the item's destruction that must
  // remove the base definition. B then moves up to index 0.
  defs.TCollection::Delete(0);
  ASSERT_EQ(dataSet.FieldDefs().Count(), 1);
  EXPECT_EQ(dataSet.FieldDefs().Items(0)->Name(), "B");
}

TEST(QvlFieldDefs, AssignCopiesEngineAndFrameworkDefinitions) {
  TStubQvlDataSet source, target;
  TQvlFieldDefs from(&source, &source.FieldDefs());
  TQvlFieldDef* kod = from.Add("KOD", dtEnum, 40);
  kod->SetSpecification("Nyitott,Zart");
  kod->SetCalcExpression("x");
  kod->SetInitialFieldNo(3);
  kod->SetIsSpecial(true);
  // Its framework type is only ftSmallint, so the dtByte expected below proves that the engine
  // type is copied and not derived anew.
  from.Add("Osszeg", dtByte, 0);

  TQvlFieldDefs to(&target, &target.FieldDefs());
  // Must vanish: Assign replaces the content, so two definitions remain and not three, in the base
  // collection as well.
  to.Add("Regi", dtString, 1);
  to.Assign(from);
  ASSERT_EQ(to.Count(), 2);
  EXPECT_EQ(target.FieldDefs().Count(), 2);
  EXPECT_EQ(to.Items(0)->Name(), "KOD");
  EXPECT_EQ(to.Items(0)->DataTypeQvl(), dtEnum);
  EXPECT_EQ(to.Items(0)->Specification(), "Nyitott,Zart");
  EXPECT_EQ(to.Items(0)->CalcExpression(), "x");
  EXPECT_EQ(to.Items(0)->InitialFieldNo(), 3);
  EXPECT_TRUE(to.Items(0)->IsSpecial());
  EXPECT_EQ(to.Items(1)->DataTypeQvl(), dtByte);

  // From framework definitions: types mapped, auto-increment indication "$1".
  TFieldDefs plain(nullptr);
  plain.Add("Szam", ftAutoInc);
  plain.Add("Nev", ftFixedChar, 12);
  to.Assign(plain);
  ASSERT_EQ(to.Count(), 2);
  EXPECT_EQ(to.Items(0)->DataTypeQvl(), dtAutoInc);
  EXPECT_EQ(to.Items(0)->Specification(), "$1");
  EXPECT_EQ(to.Items(1)->DataTypeQvl(), dtString);
  EXPECT_EQ(to.Items(1)->Size(), 12);
}

TEST(QvlBaseTableDefs, FindIgnoresAsciiCaseAndAllowsDuplicates) {
  TQvlDatabase database;
  TQvlBaseTableDefs& defs = database.TableDefs();
  TQvlBaseTableDef* partner = defs.AddTableDef("Partner");
  // A second definition of the same name is accepted; lookups then return the first one.
  defs.AddTableDef("Partner");
  EXPECT_EQ(defs.Count(), 2);
  EXPECT_EQ(defs.IndexOf("partner"), 0);
  EXPECT_EQ(defs.Find("PARTNER"), partner);
  EXPECT_EQ(defs.Find("Szamla"), nullptr);
  EXPECT_TRUE(partner->UseEditLocks());
  partner->SetUseEditLocks(false); // disconnected: kept for the next connect
  EXPECT_FALSE(partner->UseEditLocks());
}

TEST(QvlForeignKeyDefs, AddFindAssignAndRefill) {
  // Does not implement the reader interface. A foreign key collection owned by it can be filled by
  // hand, but its Update raises; the fulltext collection's Update does nothing in the same
  // position.
  TStubQvlDataSet notATable;
  TQvlForeignKeyDefs loose(&notATable);
  TQvlDbForeignKeyDef* fk = loose.Add("Partner", "Kod", "PartnerKod", tiaCascade, tiaSetNull);
  EXPECT_EQ(fk->Name(), "");
  EXPECT_EQ(fk->UpdateAction, tiaCascade);
  fk->SetName("FK_Partner");
  EXPECT_EQ(loose.IndexOf("fk_partner"), 0);
  EXPECT_EQ(loose.IndexOf("other"), -1);
  // Without arguments, the delete action starts as tiaReject.
  EXPECT_EQ(loose.Add()->DeleteAction, tiaReject);
  EXPECT_THROW(loose.Update(), EInvalidCast);

  TStubTable table;
  TQvlForeignKeyDefs defs(&table);
  defs.Update();
  defs.Update(); // refilled once only
  EXPECT_EQ(table.Reads, 1);
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.IntegrityRule(0)->ChildFields, "PartnerKod");

  // Assign needs no owner; only Update has to reach a table.
  TQvlForeignKeyDefs copy(nullptr);
  copy.Assign(defs);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.IntegrityRule(0)->Name(), "FK_Partner");
  EXPECT_EQ(copy.IntegrityRule(0)->DeleteAction, tiaSetNull);
  EXPECT_EQ(copy.IntegrityRule(0)->ParentTableName, "Partner");
}

TEST(QvlFulltextIndexDefs, AddFindAssignAndRefill) {
  TStubQvlDataSet notATable;
  TQvlFulltextIndexDefs loose(&notATable);
  loose.Update(); // not a table: nothing
  EXPECT_EQ(loose.Count(), 0);
  TQvlFulltextIndexDef* def = loose.Add("Nev;Cim", "Szavak", 1, 5);
  def->SetName("Árvíz");
  EXPECT_EQ(loose.IndexOf("ÁRVÍZ"), 0); // letter case by the user's locale

  TStubTable table;
  TQvlFulltextIndexDefs defs(&table);
  defs.Update();
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.FulltextIndexDef(0)->Dictionary, "Szotar");
  TQvlFulltextIndexDefs copy(nullptr);
  copy.Assign(defs);
  EXPECT_EQ(copy.FulltextIndexDef(0)->Name(), "Teljes");
  EXPECT_EQ(copy.FulltextIndexDef(0)->MinRelevance, 3);
  EXPECT_EQ(copy.FulltextIndexDef(0)->Fields, "Megjegyzes");
}
