/*
 * Registers the built-in enumerations, classes, members and dot procedures of the language and
 * runs their native bodies. `RegisterQplSystem` turns the rows of one table into procedure
 * objects, and a member's id is the only link from its row to its body, a case in the
 * `ExecuteStatic` or `ExecuteNonStatic` switch. The bodies read their arguments from the value
 * stack through `TCall`, which writes the result below them and then pops them. `QplSystemLibrary`
 * fills one shared library on first use and freezes it before handing it out.
 */
#include "QplSystem.h"
#include "QplPrintout.h"

#include "QplCompiler.h"
#include "QplDatabase.h"
#include "QvlNumericTypes.h"
#include "QplFile.h"
#include "QvlDataFuncs.h"
#include "AnsiCodePage.h"
#include "hvDateUtils.h"
#include "hvStrUtils.h"

#include <cmath>

#include <functional>

namespace {

// Used where a switch finds no case for the id, so a member registered without a body raises an
// error that names it.
[[noreturn]] void RaiseNoBody(const TQplProcedure* procedure) {
  throw EQvlEngine(187, {"the built-in " + procedure->Name() + " before the interpreter"});
}

// Chooses the procedure class a row becomes and so the switch that runs it: kSystem gives
// `TQplSystemProcedure`, kFile `TQplFileProcedure`, kPlain the base `TQplBuiltInProcedure`.
enum TKind : uint8_t { kSystem, kFile, kPlain };

// One row of the registration table: "English / German" names (one name: one member in
// the languages of Lang), parameter texts and result type names alike.
struct TMemberRow {
  // Compared with the English name of the class being registered. A row that matches no class
  // passed to `addClass` is skipped without an error.
  const char* Class;
  // Has to be unique only among the members that share a switch. File and System both use 1, but
  // System, IO and String run through the same `ExecuteStatic`, so their ids keep to separate
  // ranges (1 to 50, 101 to 109, 201 to 208).
  int16_t Id;
  const char* Names;
  const char* Lang; // "E", "G", "EG"; ignored for split names (English / German)
  bool Static;
  // Source text for `ParseParameterList`. Names may share a type: "S, Old, New: String" declares
  // three parameters, which the body reads as arguments 0, 1 and 2.
  const char* Parameters;
  // Empty for a member without a result, which then gets a null result type.
  const char* Result;
  const char* Help;
};

// Changing the order or number of parameters in a row means changing the case with that id too,
// since the bodies address arguments by index. A split row may leave a text unsplit, as "Length /
// Länge" does with "Str: String"; both members then get the same text.
constexpr TMemberRow MemberRows[] = {
    {"Database", 1, "ReadRec", "E", true, "Cur: Cursor; RecNo: Integer", "",
     "Reads the given record"},
    {"File", 1, "IsEndOfFile / IstDateiEnde", "", false, "", "Boolean",
     "Returns true when the current file position is at its end."},
    {"File", 2, "ReadLine / ZeileLesen", "", false, "", "String",
     "Reads a text line from the file."},
    {"File", 3, "ReadChar / ZeichenLesen", "", false, "", "String",
     "Reads a character from the file."},
    {"File", 5, "WriteLine / ZeileSchreiben", "", false, "Line: String / Zeile: String", "",
     "Writes a text line to the file."},
    {"File", 4, "WriteString / StringSchreiben", "", false, "Str: String", "",
     "Writes a string to the file."},
    {"File", 6, "Close / Schließen", "", false, "", "", "Closes the file."},
    {"System", 18, "Str", "EG", true, "Value: Real", "String", "Converts the number to a string."},
    {"System", 17, "Seite", "G", true, "", "String",
     "Indicates the current document page as a string."},
    {"System", 20, "Zeile", "G", true, "", "String",
     "Indicates the current document line as a string."},
    {"System", 11, "Heute", "G", true, "", "String", "Indicates the current date as a string."},
    {"System", 12, "Jetzt", "G", true, "", "String",
     "Indicates the current time of day as a string."},
    {"System", 19, "Today", "EG", true, "", "Date", "Indicates the current date."},
    {"System", 15, "Now", "EG", true, "", "Time", "Indicates the current time of day."},
    {"System", 21, "Month", "E", true, "ADate: Date", "Integer",
     "Extracts the month out of a date."},
    {"System", 23, "CombineDateTime", "E", true, "ADate: Date; ATime: Time", "DateTime",
     "Calculates the time stamp defined by a date and a time."},
    {"System", 1, "Abs", "EG", true, "Value: Real", "Real", "Removes the sign from a number."},
    {"System", 2, "Sin", "EG", true, "Value: Real", "Real",
     "Returns the sine of the argument in radians"},
    {"System", 3, "Cos", "EG", true, "Value: Real", "Real", "Returns the cosine of a number."},
    {"System", 4, "ArcTan", "EG", true, "Value: Real", "Real",
     "Returns the arc tangent of the number."},
    {"System", 6, "Sqrt", "EG", true, "Value: Real", "Real",
     "Returns the square root of the argument"},
    {"System", 5, "Log", "EG", true, "Value: Real", "Real",
     "Returns the natural log of the value."},
    {"System", 7, "Int", "EG", true, "Value: Real", "Real",
     "Returns the integral part of the value."},
    {"System", 8, "Frac", "EG", true, "Value: Real", "Real", "Returns the fractional part of X."},
    {"System", 9, "Floor", "EG", true, "Value: Real", "Real",
     "Returns the greatest integral number less or equal to the argument."},
    {"System", 10, "Ceil", "EG", true, "Value: Real", "Real",
     "Returns the least integral number greater or equal to the argument."},
    {"System", 22, "Round", "EG", true, "Value: Real; Digits: Integer", "Real",
     "Rounds the value to the indicated number of digits."},
    {"System", 50, "DB", "EG", true, "", "Database",
     "Returns a reference to the default database."},
    {"String", 201, "Length / Länge", "", true, "Str: String", "Integer",
     "Returns the number of characters in the string."},
    {"String", 202, "Upper / Groß", "", true, "Str: String", "String",
     "Returns the string in upper case."},
    {"String", 203, "Exchange", "E", true, "S, Old, New: String", "String",
     "Replaces all occurences of Old in S by New."},
    {"String", 204, "FillStr", "E", true, "Str, FillStr: String; Length: Integer", "String",
     "Returns S filled up to length Length with Fill."},
    {"String", 205, "HexStr", "E", true, "Value: Integer; Digits: Integer", "String",
     "Returns the hexadecimal representation of a number."},
    {"String", 206, "Lower / Klein", "", true, "Str: String", "String",
     "Returns the string in lowercase."},
    {"String", 207, "LTrim", "E", true, "Str: String", "String",
     "Returns the string without leading blanks."},
    {"String", 208, "RightStr", "E", true, "Str: String; Count: Integer", "String",
     "Returns the right part of the string."},
    {"IO", 101, "OpenFile / DateiÖffnen", "", true,
     "FilePath: String; Type: FileType; Access: FileAccess / DateiPfad: String; Typ: DateiTyp; "
     "Zugriff: DateiZugriff",
     "File / Datei", "Opens a file and returns the file object."},
    {"IO", 102, "CreateFile / DateiErstellen", "", true,
     "FilePath: String; Type: FileType / DateiPfad: String; Typ: DateiTyp", "File / Datei",
     "Create a file and returns the file object."},
    {"IO", 109, "CreateDirectory / VerzeichnisErstellen", "", true,
     "FilePath: String / DateiPfad: String", "File",
     "Creates a new directory including parent directories."},
    {"IO", 107, "EraseFile / DateiLöschen", "", true, "FilePath: String / DateiPfad: String", "",
     "Deletes a file."},
    {"IO", 108, "EraseDirectory / VerzeichnisLöschen", "", true,
     "DirPath: String; WithContent: Boolean / VerzeichnisPfad: String; MitInhalt: Boolean", "",
     "Deletes a directory including all its content."},
    {"IO", 105, "FileExists / ExistiertDatei", "", true, "FilePath: String / DateiPfad: String",
     "Boolean", "Returns true if a file with the given name exists."},
    {"IO", 106, "DirectoryExists / ExistiertVerzeichnis", "", true,
     "FilePath: String / DateiPfad: String", "Boolean",
     "Returns true if a directory with the given name exists."},
    {"__StringArray", 1, "Clear", "EG", false, "", "",
     "Sets all elements of the array to their default value."},
};

// "English / German" into its two halves; one text gives itself twice.
std::pair<std::string, std::string> Split(const std::string& text) {
  // The blanks belong to the separator, hence the 3 characters skipped: "Upper / Groß" gives
  // "Upper" and "Groß". A slash without blanks around it stays part of the text.
  const size_t at = text.find(" / ");
  if (at == std::string::npos) return {text, text};
  return {text.substr(0, at), text.substr(at + 3)};
}

// "EG" sets both bits, "G" the German one alone. An empty text gives 0, which does no harm in
// split rows because their languages are set without this function.
TQplLanguages LanguagesOf(const std::string& lang) {
  TQplLanguages languages = 0;
  if (lang.find('E') != std::string::npos) languages |= QplEnglish;
  if (lang.find('G') != std::string::npos) languages |= QplGerman;
  return languages;
}

// Makes two separate types, one for each language, whose items carry the same numbers. "Binary"
// and "Binär" are both 4, so the native bodies need not know which language the program was
// written in.
void RegisterEnumeration(TQplLibrary& library, const std::string& names,
                         const std::vector<std::pair<std::string, int32_t>>& items) {
  const auto [english, german] = Split(names);
  TQvlEnumItems englishItems, germanItems;
  for (const auto& [itemNames, value] : items) {
    const auto [e, g] = Split(itemNames);
    englishItems.push_back({e, value});
    germanItems.push_back({g, value});
  }
  library.AddEnumeration(std::make_unique<TQvlEnumType>(false, false, englishItems, 6, english));
  library.AddEnumeration(std::make_unique<TQvlEnumType>(false, false, germanItems, 6, german));
}

} // namespace

// The order of the steps matters: the compiler used here resolves type names against the library
// that is still being filled. The enumerations come first because parameter texts such as "Type:
// FileType" name them.
void RegisterQplSystem(TQplLibrary& library) {
  RegisterEnumeration(
      library, "FileType / DateiTyp",
      {{"Oem / Oem", 1}, {"Ansi / Ansi", 2}, {"Unicode / Unicode", 3}, {"Binary / Binär", 4}});
  RegisterEnumeration(
      library, "FileAccess / DateiZugriff",
      {{"Read / Lesen", 0}, {"Write / Schreiben", 1}, {"ReadWrite / LesenSchreiben", 2}});

  // A temporary environment offering both languages and a compiler on it read the type
  // names and parameter texts.
  TQplDbEnvironment environment(&library, nullptr);
  environment.SetLanguages(QplBothLanguages);
  TQplCompiler compiler(&environment);
  // An empty result text is answered here with null and does not reach the parser.
  const auto typeOf = [&](const std::string& name) -> const TQvlDataType* {
    return name.empty() ? nullptr : compiler.ParseDataType(name);
  };

  // Goes through the whole table for each class and adds the matching rows in table order. A class
  // without rows, such as Object, simply gets no members from it.
  const auto addMembers = [&](TQplClass& qplClass, const std::string& className, TKind kind) {
    for (const TMemberRow& row : MemberRows) {
      if (className != row.Class) continue;
      const auto [englishName, germanName] = Split(row.Names);
      const auto [englishParameters, germanParameters] = Split(row.Parameters);
      const auto [englishResult, germanResult] = Split(row.Result);
      // The names alone decide. A row with a single name uses the first half of its other texts,
      // so a German half in its parameters or result would be dropped.
      const bool split = englishName != germanName;
      const auto add = [&](const std::string& name, const std::string& parameters,
                           const std::string& result, TQplLanguages languages) {
        const TQplProcedureAttributes attributes = row.Static ? cmaStatic : 0;
        std::unique_ptr<TQplBuiltInProcedure> member;
        if (kind == kSystem)
          member = std::make_unique<TQplSystemProcedure>(row.Id, name, typeOf(result), attributes,
                                                         row.Help);
        else if (kind == kFile)
          member = std::make_unique<TQplFileProcedure>(row.Id, name, typeOf(result), attributes,
                                                       row.Help);
        else
          member = std::make_unique<TQplBuiltInProcedure>(row.Id, name, typeOf(result), attributes,
                                                          row.Help);
        // The bodies locate their arguments by `ParameterCount()`, so this list must declare
        // exactly what the caller pushes and the case for the id reads.
        if (!parameters.empty()) member->SetParameters(compiler.ParseParameterList(parameters));
        member->SetLanguages(languages);
        member->SetLevels(1, 9999);
        qplClass.AddProcedure(std::move(member));
      };
      if (split) {
        // Both members carry the same id and help text, so they run the same body; only the names,
        // the texts and the language bit differ.
        add(englishName, englishParameters, englishResult, QplEnglish);
        add(germanName, germanParameters, germanResult, QplGerman);
      } else {
        add(englishName, englishParameters, englishResult, LanguagesOf(row.Lang));
      }
    }
  };
  // The members go in first, while this function still owns the class, so the texts of a class are
  // parsed before the class itself is in the library.
  const auto addClass = [&](std::unique_ptr<TQplClass> qplClass, TKind kind) {
    addMembers(*qplClass, qplClass->EnglishName(), kind);
    library.AddClass(std::move(qplClass));
  };

  // A class is added before the rows that name it are parsed: Cursor before Database (the
  // parameter of `ReadRec`), Database before System (the result of `DB`), File before IO (the
  // result of `OpenFile`).
  addClass(std::make_unique<TQplClass>("Object", "Objekt", nullptr, false), kPlain);
  auto cursor = std::make_unique<TQplCursorClass>();
  // The cursor class brings its own members instead of taking them from the table, so only the
  // level range that table members get is set here.
  for (int32_t i = 0; i < cursor->MemberCount(); ++i)
    cursor->GetMember(i)->SetLevels(1, 9999);
  library.AddClass(std::move(cursor));
  addClass(std::make_unique<TQplDatabaseClass>("Database", "Datenbank", nullptr, true), kPlain);
  addClass(std::make_unique<TQplClass>("File", "Datei", nullptr, false), kFile);
  addClass(std::make_unique<TQplClass>("System", "System", nullptr, true), kSystem);
  addClass(std::make_unique<TQplClass>("String", "String", nullptr, true), kSystem);
  addClass(std::make_unique<TQplClass>("IO", "IO", nullptr, true), kSystem);
  const std::pair<const char*, int16_t> arrays[] = {
      {"__IntegerArray", qctInt64}, {"__StringArray", qctWideString},
      {"__RealArray", qctFloat},    {"__TimeArray", qctTime},
      {"__DateArray", qctDate},     {"__DateTimeArray", qctDateTime}};
  for (const auto& [name, code] : arrays)
    addClass(std::make_unique<TQplArrayClass>(name, TQvlDataType::GetQuorvelPLDataType(code)),
             kSystem);

  // Id 1 appears twice because the left margin has a different name in each language, PO and ML;
  // both reach the same case.
  const std::tuple<int16_t, const char*, const char*, const char*> dots[] = {
      {1, "PO", "G", "Defines the size of the left margin."},
      {1, "ML", "E", "Defines the size of the left margin."},
      {2, "MT", "EG", "Defines the size of the top margin."},
      {3, "MR", "EG", "Defines the size of the right margin."},
      {4, "MB", "EG", "Defines the size of the bottom margin."}};
  for (const auto& [id, name, lang, help] : dots) {
    auto dot = std::make_unique<TQplDotProcedure>(id, help, name);
    // Exactly one parameter, because `TQplDotProcedure::ExecuteStatic` reads and pops a single
    // item.
    dot->SetParameters(compiler.ParseParameterList("Value: Integer"));
    dot->SetLanguages(LanguagesOf(lang));
    dot->SetLevels(1, 9999);
    library.AddDotProcedure(std::move(dot));
  }
}

// The static local is initialized once, even when several threads call at the same time.
// Registration must not call this function itself, since re-entering the initialization is
// undefined. The library is not deleted, so pointers to its classes stay valid until the program
// ends.
const TQplLibrary& QplSystemLibrary() {
  static const TQplLibrary* library = [] {
    auto* made = new TQplLibrary;
    RegisterQplSystem(*made);
    made->Freeze();
    return made;
  }();
  return *library;
}

// ---- native bodies ---------------------------------------------------------------------

namespace {

// The arguments of a call: the p items on top of the stack (the last argument on top),
// with the result slot (or the object) below them.
class TCall {
public:
  TCall(TQplValueStack& stack, int32_t count) : FStack(stack), FCount(count) {}
  // Offsets count down from the top of the stack: with two arguments, argument 0 is at -2,
  // argument 1 at -1 and the result slot at -3.
  const TQvlDataType* Type(int32_t i) const { return FStack.GetStackDataType(i - FCount); }
  // A reference into the stack, so it must not be used after `Result` or `NoResult` has popped the
  // arguments.
  TQvlDataValue& Value(int32_t i) const { return FStack.GetStackDataValue(i - FCount); }
  bool IsNull(int32_t i) const { return Type(i)->IsNull(Value(i)); }
  // Null reads as 0, here and in `Double`, and as empty text in `Text`. A body that must tell null
  // from 0 has to ask `IsNull` itself.
  int64_t Integer(int32_t i) const { return IsNull(i) ? 0 : Type(i)->GetInteger(Value(i)); }
  double Double(int32_t i) const { return IsNull(i) ? 0 : Type(i)->GetDouble(Value(i)); }
  std::u16string Text(int32_t i) const {
    return IsNull(i) ? std::u16string() : Type(i)->GetWideString(Value(i));
  }
  std::string Utf8(int32_t i) const { return WideToUtf8(Text(i)); }
  // The result (typed) into the slot below the arguments; the arguments go.
  void Result(const TQvlDataType* type, TQvlDataValue&& value) {
    // The slot is written before the pop because its offset counts the arguments that are still on
    // the stack. Without arguments it is -1, the top item itself.
    FStack.ReplaceEmptyStackItem(-(FCount + 1), type) = std::move(value);
    FStack.Pop(FCount);
  }
  // No result: an empty item in the slot.
  void NoResult() {
    // Keeps the stack depth the same as after a call with a result: one item remains where the
    // slot was.
    FStack.ReplaceEmptyStackItem(-(FCount + 1), TQvlDataType::GetDataType(qctGuid, false, 6));
    FStack.Pop(FCount);
  }
  // A data function of the engine over the arguments.
  void Function(void (*body)(TQvlDataValue&, TQvlFuncValues, TQvlFuncTypes, const TQvlDataType*),
                const TQvlDataType* resultType) {
    // The engine function takes values and types as whole sequences, so the arguments are copied
    // out of the stack first. Nulls are passed on as they are, which leaves their treatment to
    // that function.
    std::vector<TQvlDataValue> values(static_cast<size_t>(FCount));
    std::vector<const TQvlDataType*> types(static_cast<size_t>(FCount));
    for (int32_t i = 0; i < FCount; ++i) {
      types[i] = Type(i);
      types[i]->Assign(values[i], Value(i), types[i]);
    }
    TQvlDataValue result;
    body(result, values, types, resultType);
    // Releases the copies only; the values on the stack are still in place and go when `Result`
    // pops them.
    for (int32_t i = 0; i < FCount; ++i)
      types[i]->DoneValue(values[i]);
    Result(resultType, std::move(result));
  }
  void ResultText(const std::u16string& text) {
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(qctWideString);
    TQvlDataValue value;
    type->SetWideString(value, text);
    Result(type, std::move(value));
  }
  void ResultBoolean(bool b) {
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(qctBoolean);
    TQvlDataValue value;
    type->SetInteger(value, b ? 1 : 0);
    Result(type, std::move(value));
  }
  void ResultDouble(const TQvlDataType* type, double d) {
    TQvlDataValue value;
    type->SetDouble(value, d);
    Result(type, std::move(value));
  }

private:
  TQplValueStack& FStack;
  int32_t FCount;
};

const TQplClass* LibraryClass(const TQplContext* context, const char* englishName) {
  // The library of the running program comes first, and the shared one serves when there is no
  // context or it has none. The lookup uses the English name, so it does not depend on the
  // language of the program.
  const TQplLibrary& library =
      context && context->QplLibrary() ? *context->QplLibrary() : QplSystemLibrary();
  return library.GetClass(library.FindClass(englishName, QplEnglish));
}

[[noreturn]] void NoPrintContext() {
  throw Exception("A report job needs a print context");
}

// A file object made for a program: the context keeps it (closing it when it goes).
void FileResult(TCall& call, TQplContext* context, std::unique_ptr<TQplFileObject> file) {
  const TQplClass* fileClass = file->MyClass();
  // The plain pointer is taken before the move, since `file` is empty afterwards. The stack value
  // only refers to the object; the context owns it.
  TQplObject* object = file.get();
  context->AddObject(std::move(file));
  TQvlDataValue value;
  fileClass->SetObject(value, object);
  call.Result(fileClass, std::move(value));
}

TQplFileKind KindOf(int64_t fileType) {
  // The FileType items count from 1 and `TQplFileKind` from 0: Oem 1 becomes 0, Binary 4 becomes
  // 3. A null argument arrives as 0 and is refused like any other number out of range. New items
  // must be added to both in the same order.
  if (fileType < 1 || fileType > 4) throw EQvlEngine(81, {"file type"});
  return static_cast<TQplFileKind>(fileType - 1);
}

} // namespace

void TQplSystemProcedure::ExecuteStatic(TQplContext* context, const TQplClass*,
                                        TQplValueStack& arguments) {
  TCall call(arguments, ParameterCount());
  const TQvlDataType* real = TQvlDataType::GetQuorvelPLDataType(qctFloat);
  const std::string* base = context ? context->FileBaseDirectory() : nullptr;
  switch (Id()) {
  case 1: return call.Function(FuncAbs, real);
  case 2:
    // Null goes to the engine function, as it does for the other math members; only a real number
    // is computed here.
    if (call.IsNull(0)) return call.Function(FuncSin, real);
    return call.ResultDouble(real, std::sin(call.Double(0)));
  case 3: return call.Function(FuncCos, real);
  case 4: return call.Function(FuncArcTan, real);
  case 5: return call.Function(FuncLn, real);
  case 6: {
    const double x = call.Double(0);
    if (call.IsNull(0)) return call.Function(FuncSqrt, real);
    // Written as a negation so that NaN is refused as well: every comparison with NaN is false,
    // and `x < 0` would let it through.
    if (!(x >= 0)) throw EQvlEngine(43, {"Sqrt"});
    return call.ResultDouble(real, std::sqrt(x));
  }
  case 7: return call.Function(FuncInt, real);
  case 8: return call.Function(FuncFrac, real);
  case 9: return call.Function(FuncFloor, real);
  case 10: return call.Function(FuncCeil, real);
  // `Heute` gives the date as locale text, while `Today` (case 19) gives a Date value; `Jetzt` and
  // `Now` differ in the same way.
  case 11: return call.ResultText(Utf8ToWide(PackedDateToLocaleStr(TodayPacked())));
  case 12:
    // 10000 ticks make a millisecond. Ten in the morning is 360,000,000,000 ticks or 36,000,000
    // ms, and a whole day of 86,400,000 ms still fits 32 bits.
    return call.ResultText(Utf8ToWide(TimeMsToStr(static_cast<int32_t>(CurrentTimeTicks() / 10000), 2)));
  case 15: {
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(qctTime);
    TQvlDataValue value;
    type->SetTime(value, CurrentTimeTicks());
    return call.Result(type, std::move(value));
  }
  case 17:
  case 20: {
    const TQplPrintout* printout = CurrentPrintout();
    if (!printout) NoPrintContext();
    const int32_t n = Id() == 17 ? printout->CurrentPageNo() : printout->CurrentLineNo();
    return call.ResultText(Utf8ToWide(std::to_string(n)));
  }
  case 18: {
    // The integer part (a fraction would make the number type's integer reading fail).
    if (call.IsNull(0)) return call.ResultText(u"");
    // Cuts toward zero: 3.9 gives "3" and -3.9 gives "-3".
    const double x = std::trunc(call.Double(0));
    // The limits lie just inside the 64-bit range (about 9.22e18), because converting a larger
    // double to an integer is undefined. The negated test also stops NaN.
    if (!(x > -9.2e18 && x < 9.2e18)) throw EQvlEngine(43, {"Str"});
    return call.ResultText(Utf8ToWide(std::to_string(static_cast<int64_t>(x))));
  }
  case 19: {
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(qctDate);
    TQvlDataValue value;
    type->SetDate(value, TodayPacked());
    return call.Result(type, std::move(value));
  }
  case 21: return call.Function(FuncMonth, TQvlDataType::GetQuorvelPLDataType(qctInt64));
  case 22: return call.Function(FuncRoundTo, real);
  case 23:
    return call.Function(FuncCombineDateTime, TQvlDataType::GetQuorvelPLDataType(qctDateTime));
  case 50: {
    const TQplClass* database = LibraryClass(context, "Database");
    TQvlDataValue value;
    // The result is typed as Database but holds a null object, so nothing is created here and the
    // context has nothing to keep.
    database->SetObject(value, nullptr);
    return call.Result(database, std::move(value));
  }
  case 101:
    // The program passes path, type, access, but `OpenFile` takes the access before the kind,
    // hence index 2 ahead of 1. A null access reads as 0, which is Read.
    return FileResult(call, context,
                      TQplFileObject::OpenFile(LibraryClass(context, "File"), base, call.Utf8(0),
                                               int32_t(call.Integer(2)), KindOf(call.Integer(1))));
  case 102:
    return FileResult(call, context,
                      TQplFileObject::CreateFile(LibraryClass(context, "File"), base,
                                                 call.Utf8(0), KindOf(call.Integer(1))));
  case 105: return call.ResultBoolean(TQplFileObject::FileExists(base, call.Utf8(0)));
  case 106: return call.ResultBoolean(TQplFileObject::DirectoryExists(base, call.Utf8(0)));
  case 107:
    TQplFileObject::EraseFile(base, call.Utf8(0));
    return call.NoResult();
  case 108:
    TQplFileObject::EraseDirectory(base, call.Utf8(0), call.Integer(1) != 0);
    return call.NoResult();
  case 109:
    TQplFileObject::CreateDirectory(base, call.Utf8(0));
    return call.NoResult();
  case 201: return call.Function(FuncLength, TQvlDataType::GetQuorvelPLDataType(qctInt64));
  case 202: return call.Function(FuncUpper, ResultType());
  case 206: return call.Function(FuncLower, ResultType());
  case 203: {
    std::u16string text = call.Text(0);
    // An empty or null Old leaves the text as it is. An empty New removes each match: "a-b-c" with
    // Old "-" becomes "abc".
    if (!call.Text(1).empty()) ReplaceAllStr(text, call.Text(1), call.Text(2));
    return call.ResultText(text);
  }
  case 204: {
    const int64_t length = call.Integer(2);
    // Tested while still 64 bits wide, before the length is narrowed to int and before any text is
    // built. A null length counts as 0 and passes.
    if (length < 0 || length > QvlMaxFuncTextLength) throw EQvlEngine(81, {"FillStr"});
    std::u16string text = call.Text(0);
    // There is nothing to fill with when the pattern is empty or null, so the text is returned
    // unchanged.
    if (!call.Text(1).empty())
      text = PadWithPattern(text, call.Text(1), static_cast<int>(length));
    return call.ResultText(text);
  }
  case 205: return call.Function(FuncHexStr, ResultType());
  case 207: {
    std::u16string text = call.Text(0);
    // Only blanks count, so a leading tab stays. "  ab " becomes "ab ", and a text of nothing but
    // blanks finds no other character and is erased whole.
    text.erase(0, text.find_first_not_of(u' ') == std::u16string::npos
                      ? text.size()
                      : text.find_first_not_of(u' '));
    return call.ResultText(text);
  }
  case 208: return call.Function(FuncRightStr, ResultType());
  default:
    RaiseNoBody(this);
  }
}

// The description comes before the name here, the reverse of the base constructor. The result type
// is null because a dot procedure gives nothing back.
TQplDotProcedure::TQplDotProcedure(int16_t id, std::string description, std::string name)
    : TQplBuiltInProcedure(id, std::move(name), nullptr, 0, std::move(description)) {}

// Works without `TCall` because there is no result slot: the one argument is on top of the stack,
// and after the pop nothing of the call remains.
void TQplDotProcedure::ExecuteStatic(TQplContext*, const TQplClass*, TQplValueStack& arguments) {
  TQplPrintout* printout = CurrentPrintout();
  if (!printout) NoPrintContext();
  const TQvlDataType* type = arguments.GetStackDataType(-1);
  const TQvlDataValue& value = arguments.GetStackDataValue(-1);
  // Clamped in 64 bits before narrowing: -5 becomes 0 and 3,000,000,000 becomes 2,147,483,647.
  // Null sets the margin to 0.
  const auto margin = static_cast<int32_t>(
      std::clamp<int64_t>(type->IsNull(value) ? 0 : type->GetInteger(value), 0, INT32_MAX));
  // Comes after the margin is computed, since `value` refers to the item being popped.
  arguments.Pop(1);
  switch (Id()) {
  case 1:
    printout->SetLeftMargin(margin);
    break;
  case 2:
    printout->SetTopMargin(margin);
    break;
  case 3:
    printout->SetRightMargin(margin);
    break;
  case 4:
    printout->SetBottomMargin(margin);
    break;
  default:
    RaiseNoBody(this);
  }
}

void TQplFileProcedure::ExecuteNonStatic(TQplContext*, TQplValueStack& arguments) {
  const int32_t count = ParameterCount();
  // The object lies right below the arguments, at -2 for `WriteLine` with its one parameter. This
  // is also the slot the result overwrites, so the file has to be fetched before any result is
  // set.
  const int32_t objectDelta = -(count + 1);
  // The cast to `TQplObject*` matches the pointer type `FileResult` stored. The dynamic cast then
  // gives null both for a nil reference and for an object that is no file, and both end in the
  // error below.
  auto* file = dynamic_cast<TQplFileObject*>(static_cast<TQplObject*>(
      arguments.GetStackDataType(objectDelta)->GetObject(arguments.GetStackDataValue(objectDelta))));
  if (!file) throw EQvlEngine(44, {"nil->" + Name()});
  TCall call(arguments, count);
  switch (Id()) {
  case 1: return call.ResultBoolean(file->IsEndOfFile());
  case 2: return call.ResultText(file->ReadLine());
  // The single character becomes a text of length 1, as the table declares a String result.
  case 3: return call.ResultText(std::u16string(1, file->ReadChar()));
  case 4:
    file->WriteString(call.Text(0));
    return call.NoResult();
  case 5:
    file->WriteLine(call.Text(0));
    return call.NoResult();
  case 6:
    file->Close();
    return call.NoResult();
  default:
    RaiseNoBody(this);
  }
}
