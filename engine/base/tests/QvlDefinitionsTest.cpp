/*
 * Checks how table definitions are sized, named, cloned and turned into bytes: named lists,
 * foreign and candidate keys, column definitions and sort definitions. Expected sizes follow from
 * the data type, the table level and the options, where a null indicator adds one byte and a text
 * adds its length count. Definitions then go through a stream or the 50-byte index form and are
 * read back, while forms altered on purpose must raise a numbered engine error. The helpers supply
 * a calculation that evaluates nothing, a five-column table and a two-level index shared by two of
 * the sort tests.
 */
#include "QvlColumnDefs.h"
#include "QvlDateTimeTypes.h"
#include "QvlStringTypes.h"
#include "hvUtils.h"

#include "ValueTestSupport.h"

namespace {

// A calculation that only knows its source.
class TFakeCalculation : public TQvlCalculation {
public:
  // The syntax kind matters only where a specification text is built: a tesQuorvelPL source is
  // printed with a leading @, so one test passes that kind explicitly.
  explicit TFakeCalculation(std::string source, TQvlExpressionSyntax kind = tesQuorvelSQL)
      : TQvlCalculation(std::move(source)), FKind(kind) {}
  TQvlExpressionSyntax GetKind() const override { return FKind; }
  std::unique_ptr<TQvlCalculation> Clone() const override {
    // The kind is passed on along with the source; otherwise a cloned PL calculation would fall
    // back to the SQL default.
    return std::make_unique<TFakeCalculation>(FSource, FKind);
  }
  void Prepare(TQvlRltnIdx, uint32_t) override {}
  void Unprepare() override {}
  // Only the source text counts, so two fakes with the same text but different syntax kinds
  // compare as the same.
  bool IsSame(const TQvlCalculation& other) const override { return other.Source() == FSource; }
  // Both overloads leave the value untouched, so tests built on this class can check the text and
  // ownership of a calculation but not a computed result.
  void Calculate(TQvlDataValue&) override {}
  void Calculate(TQvlRltnIdx, uint8_t*, TQvlDataValue&) override {}

private:
  TQvlExpressionSyntax FKind;
};

// Level 6 is the default because most sizes below are stated for it. Equal arguments are expected
// to give the same pointer, which lets a test compare data types by address.
const TQvlDataType* T(int16_t code, bool nullable, int16_t level = 6) {
  return TQvlDataType::GetDataType(code, nullable, level);
}

// Columns: 1..5 named C1..C5, column 3 a String(20), column 5 a LongInt.
void FiveColumns(TQvlColumnDefs& defs) {
  for (int i = 1; i <= 5; ++i) {
    const TQvlDataType* type = i == 3   ? TQvlDataType::GetStringType(qctString, false, 40, "", 6)
                               : i == 5 ? T(qctLongInt, false)
                                        : T(qctInt16, false);
    defs.Add("C" + std::to_string(i), type, 0);
  }
}

// Level 1 is a 21-byte part of column 3, that is 20 characters and a 1-byte count; level 2 is the
// 4-byte LongInt of column 5, descending. The column numbers match FiveColumns, so specification
// texts can resolve them to C3 and C5.
std::unique_ptr<TQvlSortDef> TwoLevelUnique() {
  auto def = std::make_unique<TQvlSortDef>("Idx", "", true, false);
  def->AddLevel(qctString, 3, 21, false);
  def->AddLevel(qctLongInt, 5, 4, true);
  return def;
}

} // namespace

// Name lookup folds case beyond ASCII: the sharp s matches SS, so STRASSE finds the entry at index
// 1. The literal is split before its last letter because a hex escape takes in all hex digits that
// follow, and e is one.
TEST(NamedDefs, LookUpByNameAndForeignKeys) {
  TQvlNamedDefs defs;
  defs.Add(std::make_unique<TQvlTypeDef>("Other", 1, 0));
  defs.Add(std::make_unique<TQvlTypeDef>("Stra\xc3\x9f"
                                         "e",
                                         2, 0));
  EXPECT_EQ(defs.FindByName("STRASSE"), 1);
  EXPECT_EQ(defs.FindByName("missing"), -1);
  defs.DeleteByName("other");
  EXPECT_EQ(defs.Count(), 1);

  // Column names are kept in the $ form and converted on request, so the same list reads as A,B
  // through the Str getter and as $A,$B through the Qvl getter.
  auto fk = TQvlForeignKeyDef::CreateStr("FK", u"A,B", "Parent", u"X,Y", traCascade, traNone);
  EXPECT_EQ(fk->GetColumnName(0), "$A");
  EXPECT_EQ(fk->ColumnNamesStr(), u"A,B");
  EXPECT_EQ(fk->ColumnNamesQvl(), "$A,$B");
  EXPECT_EQ(fk->GetParentColumnName(1), "$Y");
  // Prepared numbers belong to one prepared definition. The clone must start again with zeros in
  // all three, while the column names and the update action are carried over.
  fk->SetPrepared(3, 7, 2);
  auto clone = fk->Clone();
  auto* copy = static_cast<TQvlForeignKeyDef*>(clone.get());
  EXPECT_EQ(copy->ChildIndexNo(), 0);
  EXPECT_EQ(copy->ParentRltnIdx(), 0);
  EXPECT_EQ(copy->ParentIndexNo(), 0);
  EXPECT_EQ(copy->ParentColumnNamesQvl(), "$X,$Y");
  EXPECT_EQ(copy->UpdateAction(), traCascade);
}

// At level 6 a nullable Int16 takes 1 + 2 = 3 bytes and a nullable String(20) takes 1 + 1 + 20 =
// 22. With the 4-byte Date the positions are 0, 3 and 25, and the record is 29 bytes long.
TEST(ColumnDefs, SizesPositionsAndOptions) {
  TQvlColumnDefs defs;
  defs.Add("A", T(qctInt16, true), qcoNullable);
  defs.Add("B", TQvlDataType::GetStringType(qctString, true, 20, "", 6), qcoNullable);
  defs.Add("Name", T(qctDate, false), 0);
  EXPECT_EQ(defs.GetColumnDef(0)->Size, 3);
  EXPECT_EQ(defs.GetColumnDef(1)->Size, 22);
  EXPECT_EQ(defs.GetColumnDef(2)->Size, 4);
  EXPECT_EQ(defs.GetColumnDef(1)->Position, 3);
  EXPECT_EQ(defs.GetColumnDef(2)->Position, 25);
  EXPECT_EQ(defs.RecordSize(), 29);
  EXPECT_EQ(defs.Find("NAME"), 2);
  EXPECT_EQ(defs.FindFirst(qctDate), defs.GetColumnDef(2));

  // Deleting only removes the entry. A caller that reads positions before calling ColumnDefChanged
  // still sees the old layout, here 3 instead of 0.
  defs.Delete(0);
  EXPECT_EQ(defs.GetColumnDef(0)->Position, 3) << "positions wait for ColumnDefChanged";
  defs.ColumnDefChanged();
  EXPECT_EQ(defs.GetColumnDef(0)->Position, 0);
  EXPECT_EQ(defs.GetColumnDef(1)->Position, 22);

  // Creation adjusts what it is given: a Memo loses the indicator option and stays at 4 bytes, and
  // the null type becomes a nullable Byte. FixedBytes yields no definition at all, so the result
  // has to be checked for null, whereas a Relation yields one of size 0.
  auto memo = TQvlColumnDef::CreateColumnDef("M", T(qctMemo, true), qcoHasNullByte);
  EXPECT_EQ(memo->Options & qcoHasNullByte, 0u);
  EXPECT_EQ(memo->Size, 4);
  auto fromNull = TQvlColumnDef::CreateColumnDef("N", TQvlDataType::GetNullType(6), 0);
  EXPECT_EQ(fromNull->DataType, T(qctByte, true));
  EXPECT_EQ(TQvlColumnDef::CreateColumnDef("X", T(qctFixedBytes, true), 0), nullptr);
  EXPECT_EQ(TQvlColumnDef::CreateColumnDef("X", T(qctRelation, true), 0)->Size, 0);

  auto i16 = TQvlColumnDef::CreateColumnDef("I", T(qctInt16, false), 0);
  // SetNullable keeps size and options in step: turning it on adds the indicator byte (2 to 3) and
  // both flags, turning it off takes them away again.
  i16->SetNullable(true, 6);
  EXPECT_EQ(i16->Size, 3);
  EXPECT_EQ(i16->Options, qcoHasNullByte | qcoNullable);
  i16->SetNullable(false, 6);
  EXPECT_EQ(i16->Size, 2);
  EXPECT_EQ(i16->Options, 0u);

  auto date = TQvlColumnDef::CreateColumnDef("D", T(qctDate, true, 5), 0);
  date->Options |= qcoHasNullByte;
  const int16_t size = date->Size;
  // Moving the Date to level 6 removes the indicator flag but not its byte, so the field may be
  // larger than its type needs. The stream check further down has to accept such a definition.
  date->SetTableLevel(6);
  EXPECT_EQ(date->Options & qcoHasNullByte, 0u);
  EXPECT_EQ(date->Size, size);
  EXPECT_EQ(date->DataType->Level(), 6);

  // Precision 3 gives a 4-byte time value, and the indicator makes it 5.
  auto time = TQvlColumnDef::CreateColumnDef(
      "T", TQvlDataType::GetDateTimeType(qctTime, true, 3, 6), qcoNullable);
  EXPECT_EQ(time->Size, 5);

  // Enum values are numbered from 1 in list order. A lookup takes either the value's name in any
  // case, green giving 2, or a one-character string holding the number itself, as with 3.
  TQvlEnumColumnDef colour("Colour", 6, qcoNullable, "Red,Green,Blue");
  EXPECT_EQ(colour.CalcEnumValueList(';'), "Red;Green;Blue");
  EXPECT_EQ(colour.GetEnumValue(std::string(1, '\3')), 3);
  EXPECT_EQ(colour.GetEnumValue("green"), 2);
  EXPECT_TRUE(colour.DataType->Nullable());
}

TEST(ColumnDefs, ClonesAndStreams) {
  auto def = TQvlColumnDef::CreateColumnDef("Id", T(qctRecordId, false), qcoUniqueIdInfo);
  auto* id = static_cast<TQvlRecordIdColumnDef*>(def.get());
  id->SetIndexSpec("$1");
  id->Position = 12;
  // The column takes ownership of the calculation. The two options set afterwards are what make
  // CalculationPurposes report appending.
  id->SetCalculation(std::make_unique<TFakeCalculation>("1+1"));
  id->Options |= qcoCalcWhen | qcoCalcOnAppend;
  EXPECT_EQ(id->CalculationPurposes(), clpAppending);
  auto clone = def->Clone();
  auto* copy = dynamic_cast<TQvlRecordIdColumnDef*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->IndexSpec, "$1");
  EXPECT_EQ(copy->Position, 12);
  EXPECT_TRUE(copy->UniqueIdInfo());
  ASSERT_NE(copy->Calculation(), nullptr);
  // The clone owns a calculation of its own; a shared pointer value here would mean two owners for
  // one object.
  EXPECT_NE(copy->Calculation(), id->Calculation());
  EXPECT_EQ(copy->CalculationSource(), "1+1");

  ThvMemoryStream stream;
  def->SaveToStream(stream);
  // The first four bytes hold the type code and size. LoadFromStream starts behind them, since the
  // object to load into must already have been constructed for that type.
  stream.SetPosition(4);
  TQvlRecordIdColumnDef loaded("", 0, T(qctRecordId, false));
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Name, "Id");
  EXPECT_EQ(loaded.IndexSpec, "$1");
  EXPECT_EQ(loaded.Options, id->Options);
  EXPECT_EQ(loaded.Size, 4);
}

// A streamed definition whose size or indicator does not fit its type is refused: the
// type and the field codecs would read beyond the field.
TEST(ColumnDefs, StreamedSizeMustFitTheType) {
  // Saves a valid definition, then overwrites the options and the second size in place. They
  // follow the 4-byte head, the 2-byte name count and two bytes for each name character; taking
  // Name.size() as the character count holds only for ASCII names. The stream is left at 4, where
  // loading begins.
  auto streamed = [](const TQvlColumnDef& def, uint32_t options, int16_t size) {
    auto stream = std::make_unique<ThvMemoryStream>();
    def.SaveToStream(*stream);
    stream->SetPosition(4 + 2 + 2 * int64_t(def.Name.size()));
    stream->Write(&options, 4);
    stream->Write(&size, 2);
    stream->SetPosition(4);
    return stream;
  };
  // At level 5 this type needs 1 count byte, 20 characters and 1 indicator byte, so 22 is the
  // smallest size accepted. A larger field is allowed, but 21 is refused even when the indicator
  // flag is cleared as well, because the type still has an indicator.
  const auto* text = TQvlDataType::GetStringType(qctString, true, 20, "", 5);
  const auto column = TQvlColumnDef::CreateColumnDef("S", text, qcoNullable);
  struct {
    const char* Name;
    uint32_t Options;
    int16_t Size;
    bool Accepted;
  } const cases[] = {
      {"as saved", column->Options, 22, true},
      {"larger field", column->Options, 30, true},
      {"field smaller than the type", column->Options, 21, false},
      {"negative size", column->Options, -22, false},
      {"indicator dropped", column->Options & ~qcoHasNullByte, 21, false},
  };
  for (const auto& c : cases) {
    TQvlTextColumnDef loaded("", 0, text);
    auto stream = streamed(*column, c.Options, c.Size);
    if (c.Accepted) {
      loaded.LoadFromStream(*stream);
      EXPECT_EQ(loaded.Size, c.Size) << c.Name;
    } else {
      ExpectEngineError([&] { loaded.LoadFromStream(*stream); }, 162, {"S"});
    }
  }
  // An indicator the type does not have.
  const auto* number = T(qctLongInt, false);
  const auto plain = TQvlColumnDef::CreateColumnDef("N", number, 0);
  TQvlColumnDef loaded("", 0, number);
  auto stream = streamed(*plain, qcoHasNullByte, 4);
  ExpectEngineError([&] { loaded.LoadFromStream(*stream); }, 162, {"N"});
  // A Date moved to level 6 keeps its old size and drops the indicator: still accepted.
  auto date = TQvlColumnDef::CreateColumnDef(
      "D", TQvlDataType::GetDateTimeType(qctDate, true, 4, true, 5), qcoNullable);
  date->SetTableLevel(6);
  ThvMemoryStream saved;
  date->SaveToStream(saved);
  saved.SetPosition(4);
  // The target is built from the type after the move to level 6, because loading compares the
  // stored size and indicator with the type of the object being filled.
  TQvlColumnDef reloaded("", 0, date->DataType);
  reloaded.LoadFromStream(saved);
  EXPECT_EQ(reloaded.Size, date->Size);
}

// Pins the saved form byte by byte, so a change in field order or width shows up even if saving
// and loading still agree with each other. The name of the Int16 column is two UTF-8 bytes but one
// UTF-16 unit, so its count is 1. The Time ends with its precision, the Enum with a value count
// and each value as count and characters.
TEST(ColumnDefs, StreamedFormBytes) {
  // Type code and size, the name as a 16-bit count of UTF-16LE units, options, size, then
  // the kind's own fields.
  struct {
    const char* Name;
    std::unique_ptr<TQvlColumnDef> Def;
    std::vector<uint8_t> Expected;
  } cases[] = {
      {"nullable Time of precision 3",
       TQvlColumnDef::CreateColumnDef("T", TQvlDataType::GetDateTimeType(qctTime, true, 3, 6),
                                      qcoNullable),
       Bytes({13, 0, 5, 0, 1, 0, 'T', 0, 0x28, 0, 0, 0, 5, 0, 3, 0})},
      {"Enum", std::make_unique<TQvlEnumColumnDef>("E", 6, 0, "a,bc"),
       Bytes(
           {8, 0, 1, 0, 1, 0, 'E', 0, 0, 0, 0, 0, 1, 0, 2, 0, 1, 0, 'a', 0, 2, 0, 'b', 0, 'c', 0})},
      {"Int16", TQvlColumnDef::CreateColumnDef("\xc5\x91", T(qctInt16, false), 0),
       Bytes({2, 0, 2, 0, 1, 0, 0x51, 0x01, 0, 0, 0, 0, 2, 0})},
  };
  for (auto& c : cases) {
    ThvMemoryStream stream;
    c.Def->SaveToStream(stream);
    EXPECT_EQ(std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize()), c.Expected)
        << c.Name;
  }
}

TEST(SortDef, FiftyByteFormOfALevelIndex) {
  const auto owned = TwoLevelUnique();
  const TQvlSortDef& def = *owned;
  uint8_t v[50];
  def.GetVectorData(v);
  // A level takes five bytes: a 16-bit column number, a 16-bit size and a type byte. The
  // descending level 2 sets the top bit of its column number, giving 5, 0x80. The 0xFF at offset
  // 14 is the type byte of the first unused slot and carries the unique mark.
  std::vector<uint8_t> expected = Bytes({3, 0, 21, 0, 1, 5, 0x80, 4, 0, 16, 0, 0, 0, 0, 0xFF});
  expected.resize(50, 0);
  EXPECT_EQ(std::vector<uint8_t>(v, v + 50), expected);

  TQvlSortDef back("Back");
  // No calculation factory is needed here, because the form holds column levels and no expression
  // text.
  back.SetVectorData(v, nullptr, 2);
  EXPECT_EQ(back.LevelCount, 2);
  EXPECT_TRUE(back.IsUnique);
  EXPECT_FALSE(back.IsCalculated);
  EXPECT_TRUE(back.Items[2].Descending);
  // Starting from true shows that Equals itself writes the flag.
  bool reverse = true;
  EXPECT_TRUE(back.Equals(def, false, reverse));
  EXPECT_FALSE(reverse);

  // Ten unique levels would read back as not unique; more than ten do not fit.
  TQvlSortDef ten("Ten", "", true, false);
  for (int i = 1; i <= 10; ++i)
    ten.AddLevel(qctInt16, int16_t(i), 2, false);
  ExpectEngineError([&] { ten.GetVectorData(v); }, 28, {"Ten"});
  ten.IsUnique = false;
  ten.GetVectorData(v);
  TQvlSortDef tenBack("T");
  tenBack.SetVectorData(v, nullptr, 2);
  EXPECT_EQ(tenBack.LevelCount, 10);
  ten.AddLevel(qctInt16, 11, 2, false);
  ExpectEngineError([&] { ten.GetVectorData(v); }, 61);

  // Damaged forms: a part of no or negative bytes, a key beyond a key buffer.
  struct {
    const char* Name;
    std::vector<uint8_t> Form;
  } const damaged[] = {
      {"empty part", Bytes({1, 0, 0, 0, 2})},
      {"negative part", Bytes({1, 0, 0xFE, 0xFF, 2})},
      {"key too long", Bytes({1, 0, 0xFF, 0x7F, 1, 2, 0, 2, 0, 2})},
      {"empty expression key", Bytes({0xFF, 0xFF, 0, 0, 1, 1, 'x'})},
  };
  for (const auto& c : damaged) {
    std::vector<uint8_t> form = c.Form;
    form.resize(50, 0);
    TQvlSortDef read("Damaged");
    ExpectEngineError(
        [&] {
          read.SetVectorData(
              form.data(),
              [](const std::string& s, int16_t) { return std::make_unique<TFakeCalculation>(s); },
              6);
        },
        95, {"Damaged"});
  }
}

TEST(SortDef, FiftyByteFormOfAnExpressionIndex) {
  TQvlSortDef def("Expr", std::make_unique<TFakeCalculation>("Upper(Name)"), false);
  def.LevelCount = 1;
  def.Items[1] = {qctString, 0, 40, false};
  uint8_t v[50];
  def.GetVectorData(v);
  // An expression index stores -1 in place of a column number, then the key size 40, the type byte
  // and the text length. The text starts at offset 6, which leaves 50 - 6 = 44 characters.
  EXPECT_EQ(std::vector<uint8_t>(v, v + 6), Bytes({0xFF, 0xFF, 0x28, 0, 1, 11}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v + 6), 11), "Upper(Name)");

  std::string made;
  int16_t madeLevel = 0;
  TQvlSortDef back("Back");
  // Reading an expression index hands the stored text and the table level to the factory, and the
  // sort definition keeps the calculation it returns.
  back.SetVectorData(
      v,
      [&](const std::string& source, int16_t level) {
        made = source;
        madeLevel = level;
        return std::make_unique<TFakeCalculation>(source);
      },
      3);
  EXPECT_EQ(made, "Upper(Name)");
  EXPECT_EQ(madeLevel, 3);
  EXPECT_TRUE(back.IsCalculated);
  EXPECT_EQ(back.LevelCount, 1);
  EXPECT_EQ(back.Items[1].Size, 40);
  EXPECT_EQ(back.Items[1].ColumnNo, 0);
  // The entry size depends on the table level: the same 40-byte key takes 260 bytes at level 5 but
  // 44 at level 6.
  EXPECT_EQ(IndexInfoSize(back, 5), 260);
  EXPECT_EQ(IndexInfoSize(back, 6), 44);

  // A text the form cannot hold is refused instead of being cut or having characters
  // replaced; the limit counts ANSI characters, not UTF-8 bytes.
  std::string accents;
  for (int i = 0; i < 22; ++i)
    accents += "\xc5\x91\xc3\xa9"; // "őé": 44 ANSI characters, 88 UTF-8 bytes
  TQvlSortDef fits("Fits", std::make_unique<TFakeCalculation>(accents), false);
  fits.GetVectorData(v);
  EXPECT_EQ(v[5], 44);
  EXPECT_EQ(std::vector<uint8_t>(v + 6, v + 8), Bytes({0xF5, 0xE9})) << "Windows-1250 bytes";
  // Offset 49 is 6 + 44 - 1, the last byte of the form, so a text of exactly the maximum length is
  // stored whole.
  EXPECT_EQ(v[49], 0xE9);
  struct {
    const char* Name;
    std::string Text;
  } const refused[] = {
      {"Long", std::string(60, 'x')},
      {"One over", std::string(45, 'x')},
      {"Outside the code page", "Upper(\xe4\xb8\xad)"},
  };
  // The third text is short enough to fit, so its refusal comes from the character that
  // Windows-1250 lacks. The error names the index in each case.
  for (const auto& c : refused) {
    TQvlSortDef def(c.Name, std::make_unique<TFakeCalculation>(c.Text), false);
    ExpectEngineError([&] { def.GetVectorData(v); }, 11, {c.Name});
  }
}

TEST(SortDef, SpecificationTexts) {
  TQvlColumnDefs cols;
  FiveColumns(cols);
  const auto owned = TwoLevelUnique();
  const TQvlSortDef& def = *owned;
  // The first flag drops the $ notation, the second prints column numbers instead of names, and
  // the last swaps every direction. The number between them selects lengths: 0 prints none, 1
  // prints those of parts shorter than their column, 2 prints them for each level.
  EXPECT_EQ(def.CalcSpecification(cols, false, true, 0, false), "$3, -$5");
  EXPECT_EQ(def.CalcSpecification(cols, true, false, 0, false), "C3, -C5");
  EXPECT_EQ(def.CalcSpecification(cols, false, false, 0, false), "${C3}, -${C5}");
  EXPECT_EQ(def.CalcSpecification(cols, true, false, 0, true), "-C3, C5");
  EXPECT_EQ(def.CalcSpecification(cols, true, true, 2, false), "3:20, -5:4");

  // Lengths after ':' count characters and keep at most three digits; column numbers
  // keep at most four.
  TQvlSortDef sizes("Sizes", "", false, false);
  sizes.AddLevel(qctWideString, 1, 42, false);
  sizes.AddLevel(qctString, 3, 1001, false);
  sizes.AddLevel(qctInt16, 12345, 2, true);
  EXPECT_EQ(sizes.CalcSpecification(cols, false, true, 2, false), "$1:20, $3:100, -$1234:2");

  TQvlSortDef part("Part", "", false, false);
  part.AddLevel(qctString, 3, 31, false); // the column is 41 bytes
  EXPECT_EQ(part.CalcSpecification(cols, true, false, 1, false), "C3:30");
  EXPECT_EQ(part.CalcSpecification(cols, true, false, 0, false), "C3");
  // Column 9 is not among the five columns; its name is printed as a question mark and no error is
  // raised.
  part.AddLevel(qctInt16, 9, 2, false);
  EXPECT_EQ(part.CalcSpecification(cols, true, false, 0, false), "C3, ?");

  TQvlSortDef pl("Pl", std::make_unique<TFakeCalculation>("C1+1", tesQuorvelPL), false);
  EXPECT_EQ(pl.CalcSpecification(cols, false, false, 0, false), "(@C1+1)");
}

TEST(SortDef, CoveringAndKeyParts) {
  TQvlSortDef ab("AB", "", false, false);
  ab.AddLevel(qctInt16, 1, 2, false);
  ab.AddLevel(qctInt16, 2, 2, true);
  TQvlSortDef a("A", "", false, false);
  a.AddLevel(qctInt16, 1, 2, false);
  TQvlSortDef aDesc("A-", "", false, false);
  aDesc.AddLevel(qctInt16, 1, 2, true);
  TQvlSortDef abAsc("AB+", "", false, false);
  abAsc.AddLevel(qctInt16, 1, 2, false);
  abAsc.AddLevel(qctInt16, 2, 2, false);
  bool reverse = true;
  // An index covers another when the other's levels are a leading run of its own with matching
  // directions. Column 1 descending is covered only if reverse reading is allowed, and the flag
  // then reports that it is needed. Column 2 ascending clashes with the descending level while
  // column 1 agrees, so that pair fails.
  EXPECT_TRUE(ab.Covers(a, false, reverse));
  EXPECT_FALSE(reverse);
  EXPECT_FALSE(ab.Covers(aDesc, false, reverse));
  EXPECT_TRUE(ab.Covers(aDesc, true, reverse));
  EXPECT_TRUE(reverse);
  EXPECT_FALSE(ab.Covers(abAsc, false, reverse));
  EXPECT_TRUE(SortDefHasColumn(ab, 2));
  EXPECT_FALSE(SortDefHasColumn(ab, 3));

  auto clone = ab.Clone();
  EXPECT_TRUE(static_cast<TQvlSortDef&>(*clone).Equals(ab, false, reverse));

  TQvlSortDef var("Var", "", false, false);
  var.IsVarSize = true;
  var.AddLevel(qctString, 1, 22, false);
  const uint8_t null6[] = {0, 9, 9};
  const uint8_t text6[] = {1, 3, 'a', 'b', 'c'};
  const uint8_t text5[] = {3, 'a', 'b', 'c'};
  // At level 6 the indicator comes first, and a null part ends there: 1 byte. With text abc the
  // length is 1 + 1 + 3 = 5. At level 5 the indicator follows the text, so 1 + 3 + 1 is also 5. An
  // index without IsVarSize returns the fixed part size.
  EXPECT_EQ(KeyPartLength(null6, var, 1, true, 6, 22), 1);
  EXPECT_EQ(KeyPartLength(text6, var, 1, true, 6, 22), 5);
  EXPECT_EQ(KeyPartLength(text5, var, 1, true, 5, 22), 5);
  EXPECT_EQ(KeyPartLength(text5, ab, 1, false, 5, 2), 2);

  // The text prefix follows the field's payload; wide parts count code units; a count
  // never takes the part beyond its size.
  const uint8_t count3[] = {3, 0, 0};    // 1-byte count 3, or 16-bit count 3
  const uint8_t count3at6[] = {1, 3, 0}; // the same after a level 6 indicator
  const uint8_t huge[] = {255, 255, 0};  // 1-byte count 255, or 16-bit count 65535
  const uint8_t one[] = {'x', 1};        // a one-character field: no count
  const uint8_t oneAt6[] = {1, 'x'};
  struct {
    const char* Name;
    int16_t Type, PartSize;
    const uint8_t* Part;
    bool Indicator;
    int16_t Level;
    int32_t FieldSize, Expected;
  } const parts[] = {
      {"String 256 bytes", qctString, 256, count3, false, 6, 256, 1 + 3},
      {"String 257 bytes without indicator", qctString, 257, count3, false, 6, 257, 2 + 3},
      {"String 257 bytes with indicator", qctString, 257, count3at6, true, 6, 257, 1 + 1 + 3},
      {"String 258 bytes with indicator, level 5", qctString, 258, count3, true, 5, 258, 2 + 3 + 1},
      {"WideString", qctWideString, 42, count3, false, 6, 42, 2 + 2 * 3},
      {"WideString with indicator", qctWideString, 43, count3at6, true, 6, 43, 1 + 2 + 2 * 3},
      {"WideString null at level 6", qctWideString, 43, null6, true, 6, 43, 1},
      {"one-character String", qctString, 1, one, false, 6, 1, 1},
      {"one-character String, level 5", qctString, 2, one, true, 5, 2, 2},
      {"one-character String, level 6", qctString, 2, oneAt6, true, 6, 2, 2},
      {"String count beyond the part", qctString, 22, huge, false, 6, 22, 22},
      {"String count beyond a shorter part", qctString, 12, huge, true, 5, 22, 12},
      {"16-bit count beyond the part", qctString, 300, huge, false, 6, 300, 300},
      {"WideString count beyond the part", qctWideString, 42, huge, false, 6, 42, 42},
      {"part too short for its count", qctString, 1, count3at6, true, 6, 22, 1},
  };
  // The count width comes from the field size less the indicator: 257 bytes with an indicator
  // leave 256 and a 1-byte count, without one they need 2 bytes. The result is capped by the part
  // size, so a count of 255 in a 12-byte part gives 12. A 1-byte part of a nullable level 6 field
  // holds the indicator alone, so the result is 1 whatever count follows.
  for (const auto& c : parts) {
    TQvlSortDef def("Part", "", false, false);
    def.IsVarSize = true;
    def.AddLevel(c.Type, 1, c.PartSize, false);
    EXPECT_EQ(KeyPartLength(c.Part, def, 1, c.Indicator, c.Level, c.FieldSize), c.Expected)
        << c.Name;
  }

  uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ClearIndexInfo(key, 8);
  EXPECT_EQ(std::vector<uint8_t>(key, key + 8), Bytes({1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(CandidateKey, NamesAndClone) {
  // The three notations $A, {B C} and a bare D are accepted in one list and stored without their
  // marks; the getters add their own notation back.
  TQvlCandidateKeyDef key("PK", true, "$A,{B C},D");
  ASSERT_EQ(key.ColumnCount(), 3);
  EXPECT_EQ(key.GetColumnName(1), "B C");
  EXPECT_EQ(key.ColumnNamesQvl(), "${A},${B C},${D}");
  EXPECT_EQ(key.ColumnNamesStr(), "A,B C,D");
  key.IndexDef = std::make_unique<TQvlSortDef>("x");
  auto clone = key.Clone();
  auto& copy = static_cast<TQvlCandidateKeyDef&>(*clone);
  EXPECT_TRUE(copy.IsPrimaryKey());
  EXPECT_EQ(copy.ColumnNamesStr(), "A,B C,D");
  // The index definition belongs to the original key and is not cloned, so a copied key has a null
  // IndexDef until one is assigned.
  EXPECT_EQ(copy.IndexDef, nullptr);
  bool primary = false;
  std::u16string name, fields;
  key.GetKeySpec(primary, name, fields);
  EXPECT_TRUE(primary);
  EXPECT_EQ(fields, u"A,B C,D");
}
