// Any text as SQL statements, as a filter condition or as a calculated column: reading
// must end in a tree or a clear error, never a crash, a hang, a leak or a stack overflow.
// A tree is printed back (SQL and QuorvelPL text), normalised, copied, and, for
// conditions and expressions, prepared over parameters and evaluated. The printed SQL
// must read back as the same tree (or be refused only for its nesting depth).
//
// The first byte chooses: bits 0-1 what is read (statements, condition, expression),
// bit 2 ODBC parameters, bit 3 local formats. The rest is the text (UTF-8; malformed
// bytes read as U+FFFD).
#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "TreeDump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok, const char* what, const std::string& text) {
  if (ok) return;
  std::fprintf(stderr, "%s\n%s\n", what, text.c_str());
  std::abort();
}

bool NestingRefusal(const ESqlParser& e) {
  return e.Code() == 187;
}

void PrintAll(TQvlSearchCondition& condition) {
  (void)condition.SqlText();
  try {
    (void)condition.EasyText();
  } catch (const EQvlEngine&) {
  }
}

// Prepares over parameters that the preparation creates untyped, then typed, and
// evaluates what prepared.
template <class TTree, class TRun> void PrepareAndRun(TTree& tree, TRun run) {
  TQvlSqlVariableList variables;
  TBindVariables bind(&variables);
  tree.TraverseDepthFirst(bind);
  TQplContext context(nullptr, nullptr);
  for (int round = 0; round < 2; ++round) {
    try {
      tree.Prepare(&context, round == 0 ? 0 : tpoUseJokers | tpoLocalFormats);
      run();
    } catch (const EQvlEngine&) {
    } catch (const Exception&) {
    }
    // Give every parameter a value of a type for the second round.
    for (int32_t i = 0; i < variables.Count(); ++i) {
      TQvlSqlVariable* v = variables.GetVariable(i);
      const TQvlDataType* type =
          TQvlDataType::GetQuorvelPLDataType(i % 2 ? qctInt64 : qctWideString);
      v->SetDataType(type);
      TQvlDataValue value;
      if (i % 2)
        type->SetInteger(value, 7);
      else
        type->SetWideString(value, u"7");
      v->SetValue(value, type);
    }
  }
}

void Statements(const std::string& text, bool odbc, bool local) {
  {
    // Masking passwords keeps the rows of the text and masks nothing twice.
    const std::u16string wide = Utf8ToWide(text);
    const std::u16string masked = MaskSqlPasswords(wide);
    Check(std::count(masked.begin(), masked.end(), u'\n') == std::count(wide.begin(), wide.end(), u'\n'),
          "masking changes the rows", text);
    Check(MaskSqlPasswords(masked) == masked, "masking is not stable", text);
  }
  {
    // A text cuts into the same shape and literals every time, or is refused every time.
    TSqlParser cutter;
    cutter.SetIsOdbcCompatible(odbc);
    cutter.SetAllowLocalFormats(local);
    std::string shape, again;
    std::vector<std::unique_ptr<TQvlSimpleFactor>> literals, more;
    const bool cut = cutter.ScanLiteralShape(text, shape, literals);
    Check(cutter.ScanLiteralShape(text, again, more) == cut &&
              (!cut || (again == shape && more.size() == literals.size())),
          "a text cuts differently twice", text);
    for (size_t i = 0; cut && i < literals.size(); ++i)
      Check(literals[i]->DataType() == more[i]->DataType() &&
                literals[i]->ColumnNameOrLiteral() == more[i]->ColumnNameOrLiteral(),
            "a literal reads differently twice", text);
  }
  TSqlParser parser;
  parser.SetIsOdbcCompatible(odbc);
  parser.SetAllowLocalFormats(local);
  parser.SetStatementText(text);
  try {
    for (auto command = parser.ParseFirstStatement(nullptr); command;
         command = parser.ParseNextStatement(nullptr)) {
      const std::string printed = command->SqlText();
      const bool readsBack = dynamic_cast<TQvlSqlQuery*>(command.get()) ||
                             dynamic_cast<TQvlSqlInsertCommand*>(command.get()) ||
                             dynamic_cast<TQvlSqlUpdateCommand*>(command.get()) ||
                             dynamic_cast<TQvlSqlDeleteCommand*>(command.get());
      if (readsBack && !odbc && !local) {
        // Printed SQL reads back as the same command.
        try {
          TSqlParser again;
          again.SetStatementText(printed);
          auto reread = again.ParseFirstStatement(nullptr);
          Check(DumpCommand(reread.get()) == DumpCommand(command.get()),
                "printed statement reads back differently", text + "\n" + printed);
        } catch (const ESqlParser& e) {
          Check(NestingRefusal(e), "printed statement does not read back",
                text + "\n" + printed + "\n" + e.Message());
        }
      }
      try {
        command->Optimize();
        (void)command->SqlText();
      } catch (const EQvlEngine&) {
      }
      if (auto* query = dynamic_cast<TQvlSqlQuery*>(command.get())) {
        auto copy = query->Clone();
        Check(copy->SqlText() == query->SqlText(), "copy prints differently", text);
        (void)query->IsCorrelated();
      }
    }
  } catch (const EQvlEngine&) {
  } catch (const Exception&) {
  }
}

// Reads text with the chosen options; none when the parser refuses it.
template <class TRead> auto Read(const std::string& text, bool odbc, bool local, TRead read) {
  TSqlParser parser;
  parser.SetIsOdbcCompatible(odbc);
  parser.SetAllowLocalFormats(local);
  parser.SetStatementText(text);
  decltype(read(parser)) tree;
  try {
    tree = read(parser);
  } catch (const EQvlEngine&) {
  } catch (const Exception&) {
  }
  return tree;
}

void Condition(const std::string& text, bool odbc, bool local) {
  auto condition =
      Read(text, odbc, local, [](TSqlParser& parser) { return parser.ParseCondition(nullptr); });
  if (!condition) return;
  PrintAll(*condition);
  if (!odbc && !local) {
    const std::string printed = condition->SqlText();
    try {
      TSqlParser again;
      again.SetStatementText(printed);
      auto reread = again.ParseCondition(nullptr);
      Check(Dump(reread.get()) == Dump(condition.get()), "printed condition reads back differently",
            text + "\n" + printed);
    } catch (const ESqlParser& e) {
      Check(NestingRefusal(e), "printed condition does not read back",
            text + "\n" + printed + "\n" + e.Message());
    }
  }
  try {
    condition->Optimize();
  } catch (const EQvlEngine&) {
    return;
  }
  PrintAll(*condition);
  auto copy = condition->Clone();
  PrepareAndRun(*copy, [&] {
    TQvlRltnIdxSet rltnIdxs;
    uint8_t result;
    copy->DoEvaluate(rltnIdxs, result);
    Check(result <= 2, "truth value out of range", text);
  });
}

void Expression(const std::string& text, bool odbc, bool local) {
  auto expression = Read(text, odbc, local, [](TSqlParser& parser) {
    parser.InitParsing(nullptr);
    auto read = parser.ParseExpression();
    parser.ParseEnd();
    return read;
  });
  if (!expression) return;
  (void)expression->SqlText();
  try {
    (void)expression->QplText();
  } catch (const EQvlEngine&) {
  }
  (void)expression->InvolvedTables();
  auto copy = expression->Clone();
  Check(copy->IsSyntacticallyEqual(*expression) ||
            copy->SqlText().find("CASE") != std::string::npos,
        "copy is not equal", text);
  PrepareAndRun(*expression, [&] {
    TQvlDataValue value;
    expression->Calculate(value);
    (void)DataValueToString(value, expression->DataType());
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool odbc = (mode & 4) != 0, local = (mode & 8) != 0;
  switch (mode & 3) {
  case 0:
  case 3:
    Statements(text, odbc, local);
    break;
  case 1:
    Condition(text, odbc, local);
    break;
  default:
    Expression(text, odbc, local);
    break;
  }
  return 0;
}
